// The document read as a recording: its count of samples, kept from the
// last reading, follows every change of the document.
#include <string>
#include <vector>

#include "common/forms_fixture.h"

namespace dorv::testing {
namespace {

using DocumentSamples = FormsFixture;

TEST_F(DocumentSamples, TheCountFollowsEveryChange) {
  const std::string good = "2015/01/02 03:04:05.000,  1,  2,  3, 25.0";
  const std::string undatable = "10000/01/02 03:04:05.000,  1,  2,  3, 25.0";
  auto& f = F();
  f.Memo1->SetLines(std::vector<std::string>{"Start Year=2015 @1G=10", "header", good, good});
  EXPECT_EQ(f.DocumentRecording().samples.size(), 2u);
  EXPECT_EQ(f.DocumentSampleCount(), 2);
  f.Memo1->Add(good);  // appended
  EXPECT_EQ(f.DocumentSampleCount(), 3);
  f.Memo1->SetLine(2, undatable);  // replaced: the same count of lines
  EXPECT_EQ(f.DocumentSampleCount(), 2);
  f.Memo1->SetLines(std::vector<std::string>{"Start Year=2015 @1G=10", "header", good, undatable,
                                             good});  // the same count again
  EXPECT_EQ(f.DocumentSampleCount(), 2);
  f.Memo1->Clear();
  EXPECT_EQ(f.DocumentSampleCount(), 0);
}

}  // namespace
}  // namespace dorv::testing
