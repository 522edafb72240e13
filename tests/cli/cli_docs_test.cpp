// The command line's one table of commands, options and fields: the usage
// and every --help come from it, and the manual page and the guide hold the
// blocks it makes (dorv-gen-cli-docs writes them anew).
#include <gtest/gtest.h>

#include <set>
#include <sstream>

#include "common/file_helpers.h"
#include "tools/dorv_commands.h"

namespace dorv::cli {
namespace {

TEST(CliDocs, TheManualPageAndTheGuideHoldWhatTheTableMakes) {
  struct {
    const char* path;
    bool man;
    std::vector<std::string> blocks;
  } docs[] = {
      {"/docs/man/dorv.1", true, {"synopsis", "commands", "options", "fields"}},
      {"/docs/command-line.md", false, {"commands", "settings", "options", "fields"}},
  };
  for (auto& d : docs) {
    SCOPED_TRACE(d.path);
    const std::string text = testing::FileBytes(std::string(DORV_SOURCE_ROOT) + d.path);
    ASSERT_FALSE(text.empty());
    for (auto& b : d.blocks) EXPECT_NE(text.find("BEGIN GENERATED " + b), std::string::npos) << b;
    EXPECT_EQ(WithGeneratedBlocks(text, d.man), text)
        << "the document's generated blocks are out of date: run dorv-gen-cli-docs";
  }
}

TEST(CliDocs, UsageAndHelpComeFromTheTable) {
  const std::string usage = UsageText();
  std::set<std::string> optionNames;
  for (auto& o : Options()) optionNames.insert(o.name);
  for (auto& c : Commands()) {
    SCOPED_TRACE(c.name);
    ASSERT_FALSE(c.synopses.empty());
    EXPECT_EQ(CommandHelpText(c.name).rfind("usage: dorv " + c.synopses[0] + "\n", 0), 0u);
    for (auto& s : c.synopses) {
      EXPECT_NE(usage.find("dorv " + s + "\n"), std::string::npos) << s;
      // Every option a usage line names is one of the table's, and one the
      // command takes.
      std::istringstream words(s);
      for (std::string w; words >> w;) {
        while (!w.empty() && w.front() == '[') w.erase(0, 1);
        while (!w.empty() && w.back() == ']') w.pop_back();
        if (w.empty() || w[0] != '-') continue;
        EXPECT_TRUE(optionNames.count(w)) << w;
        const bool taken = (w == "--port" && c.port) || (w == "--json" && c.json) ||
                           (w == "-o" && c.out) || (w == "--all" && c.all) ||
                           (w == "--count" && c.count) || (w == "--format" && c.format) ||
                           (w == "--clock" && c.clock) || (w == "--summary" && c.summaryFile) ||
                           ((w == "--threshold" || w == "--gap" || w == "--activation-energy" ||
                             w == "--temperature" || w == "--limits") &&
                            c.analysis) ||
                           (w == "--force" && c.force) || (w == "--serial" && c.serial);
        EXPECT_TRUE(taken) << w;
      }
    }
  }
  EXPECT_EQ(CommandHelpText("frobnicate"), "");
}

}  // namespace
}  // namespace dorv::cli
