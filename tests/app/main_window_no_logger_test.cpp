// The logger buttons with no logger connected: each says why it does
// nothing, and the document stays as it was.
#include "common/forms_fixture.h"

namespace dorv::testing {
namespace {

class NoLogger : public FormsFixture {};

TEST_F(NoLogger, LoggerButtonsSayWhyAndKeepTheDocument) {
  const std::vector<std::string> doc{"Start Year=2025 @1G=10", "header",
                                     "2025/01/02 03:04:05.000,  1,  2,  3, 25.0"};
  F().Memo1->SetLines(doc);
  ASSERT_FALSE(F().Ready());
  struct {
    const char* name;
    ui::TButton* button;
  } buttons[] = {{"取得", F().Button30},
                 {"5ms", F().Button40},
                 {"モニタ", F().Button10},
                 {"新規開始", F().Button2},
                 {"ハザード", F().Button18}};
  for (auto& b : buttons) {
    SCOPED_TRACE(b.name);
    const size_t before = Modals().Messages().size();
    b.button->UserClick();
    ASSERT_EQ(Modals().Messages().size(), before + 1);
    EXPECT_EQ(Modals().Messages().back().rfind("ロガーが接続されていません", 0), 0u);
    EXPECT_EQ(F().Memo1->Lines().ToVector(), doc);
    EXPECT_EQ(F().Monitoring, 0);
    EXPECT_EQ(F().Downloading, 0);
  }
}

}  // namespace
}  // namespace dorv::testing
