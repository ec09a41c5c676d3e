// Downloads a screen builds on the fly: a workbook of sheets, written by the
// one workbook writer (core/workbook.hpp) into a request's scratch folder
// and sent as an attachment. The results screens give their selection so;
// any screen with a table (the outages' study: calc::outages_sheet) can do
// the same with one call.
#pragma once

#include <string>
#include <vector>

#include "netdesk/core/workbook.hpp"
#include "netdesk/web/exchange.hpp"

namespace netdesk::web {

// 200 with the workbook as "attachment; filename=NAME" (NAME ends in
// .xlsx); a workbook the build cannot write, or a sheet too long for Excel,
// is the server's Refusal page with the writer's message.
void send_workbook(Exchange& ex, const std::string& name, const std::vector<workbook::Sheet>& sheets);

}  // namespace netdesk::web
