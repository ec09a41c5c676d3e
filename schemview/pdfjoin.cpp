#include "pdfjoin.hpp"

#ifdef TALVO_HAVE_QPDF

// Nothing here takes qpdf's old PointerHolder: its headers then ask for nothing of it.
#define POINTERHOLDER_TRANSITION 4

#include <qpdf/Buffer.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <exception>
#include <memory>

namespace schemview {

bool can_join_pdfs() { return true; }

Joined join_pdfs(const std::vector<std::string>& parts) {
  try {
    QPDF out;
    out.emptyPDF();
    QPDFPageDocumentHelper pages(out);
    // A copied page refers to its part until the file is written.
    std::vector<std::unique_ptr<QPDF>> read;
    for (std::size_t k = 0; k < parts.size(); ++k) {
      auto& in = read.emplace_back(std::make_unique<QPDF>());
      in->setSuppressWarnings(true);
      const std::string name = "part " + std::to_string(k + 1);
      in->processMemoryFile(name.c_str(), parts[k].data(), parts[k].size());
      for (QPDFPageObjectHelper& page : QPDFPageDocumentHelper(*in).getAllPages()) pages.addPage(page, false);
      if (k == 0)
        if (QPDFObjectHandle info = in->getTrailer().getKey("/Info"); info.isIndirect())
          out.getTrailer().replaceKey("/Info", out.copyForeignObject(info));
    }
    QPDFWriter w(out);
    // The parts' version (cairo's transparency groups are PDF 1.4), not the
    // empty document's 1.3.
    for (const auto& in : read) w.setMinimumPDFVersion(in->getPDFVersion());
    w.setOutputMemory();
    w.setStreamDataMode(qpdf_s_preserve);
    w.setObjectStreamMode(qpdf_o_disable);
    w.setDeterministicID(true);
    w.write();
    const std::shared_ptr<Buffer> b = w.getBufferSharedPointer();
    return {std::string(reinterpret_cast<const char*>(b->getBuffer()), b->getSize()), {}};
  } catch (const std::exception& e) {
    return {std::nullopt, std::string("не удалось собрать листы PDF в один файл (qpdf: ") + e.what() +
                              "); запишите схему по листам в SVG или PNG и сообщите об ошибке"};
  }
}

}  // namespace schemview

#else

namespace schemview {

bool can_join_pdfs() { return false; }

Joined join_pdfs(const std::vector<std::string>&) {
  return {std::nullopt, "эта сборка schemview не собирает листы PDF из частей: в ней нет qpdf"};
}

}  // namespace schemview

#endif
