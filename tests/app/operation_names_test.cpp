// The page and the operation table name the same operations: a name the
// page calls that the table lacks fails at run time only, and one the table
// has that the page never calls is dead.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include "app/app.hpp"
#include "app/operations.hpp"
#include "support/temp_dir.hpp"

namespace quorvel::app {
namespace {

// Every `call('Name', ...)` or `call<Type>('Name', ...)` in the page's
// module of service calls.
std::set<std::string> namesThePageCalls() {
  std::ifstream file(QUORVEL_PAGE_API);
  std::stringstream text;
  text << file.rdbuf();
  const std::string source = text.str();
  static const std::regex callOf(R"(\bcall(?:<[^']*?>)?\(\s*'([A-Za-z]+)')");
  std::set<std::string> names;
  for (std::sregex_iterator it(source.begin(), source.end(), callOf), end; it != end; ++it) names.insert((*it)[1]);
  return names;
}

TEST(OperationTable, NamesWhatThePageCalls) {
  const auto page = namesThePageCalls();
  ASSERT_GT(page.size(), 10u) << "no calls found in " << QUORVEL_PAGE_API;
  testing::TempDir home;
  App app(AppOptions{"http://127.0.0.1:9/api/v1", home.path()});
  const auto names = makeOperationTable(app).names();
  const std::set<std::string> table(names.begin(), names.end());

  std::set<std::string> onlyInPage, onlyInTable;
  std::ranges::set_difference(page, table, std::inserter(onlyInPage, onlyInPage.end()));
  std::ranges::set_difference(table, page, std::inserter(onlyInTable, onlyInTable.end()));
  EXPECT_EQ(onlyInPage, std::set<std::string>{}) << "called by the page, missing from the table";
  EXPECT_EQ(onlyInTable, std::set<std::string>{}) << "in the table, never called by the page";
}

}  // namespace
}  // namespace quorvel::app
