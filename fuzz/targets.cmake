# The fuzz targets and their support library, shared by the libFuzzer build
# (fuzz/CMakeLists.txt) and the replay of the regression inputs in the test
# suite (tests/fault/CMakeLists.txt).
#
# TALVO_FUZZ_TARGETS: the target names; TALVO_FUZZ_LIBS_<name>: what each links.
# Every target is fuzz/targets/<name>.cpp with one LLVMFuzzerTestOneInput.
set(TALVO_FUZZ_DIR ${CMAKE_CURRENT_LIST_DIR})

set(TALVO_FUZZ_TARGETS gets scan schemgeo getfield ressplit)
set(TALVO_FUZZ_LIBS_gets dosrt)
set(TALVO_FUZZ_LIBS_scan dosrt)
set(TALVO_FUZZ_LIBS_schemgeo schemgeo_core)
set(TALVO_FUZZ_LIBS_getfield ressplit_core)
set(TALVO_FUZZ_LIBS_ressplit ressplit_core)

# talvo_fuzz_support(NAME): the support library of the targets.
function(talvo_fuzz_support name)
  add_library(${name} STATIC
    ${TALVO_FUZZ_DIR}/support/check.cpp
    ${TALVO_FUZZ_DIR}/support/decimal.cpp
    ${TALVO_FUZZ_DIR}/support/fields.cpp
    ${TALVO_FUZZ_DIR}/support/input.cpp
    ${TALVO_FUZZ_DIR}/support/programs.cpp
    ${TALVO_FUZZ_DIR}/support/textmode.cpp
    ${TALVO_FUZZ_DIR}/support/workdir.cpp)
  target_include_directories(${name} PUBLIC ${TALVO_FUZZ_DIR}/support)
  target_link_libraries(${name} PUBLIC dosrt)
  talvo_warnings(${name})
endfunction()

# talvo_fuzz_seed_tool(NAME): the program that assembles the seed corpora.
function(talvo_fuzz_seed_tool name support)
  add_executable(${name} ${TALVO_FUZZ_DIR}/tools/make_seeds.cpp)
  target_link_libraries(${name} PRIVATE ${support})
  talvo_warnings(${name})
endfunction()
