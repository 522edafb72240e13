// The status lines as the reply parser reads them, field by field, and lines
// that break the protocol.
#include "common/forms_fixture.h"

namespace dorv::testing {
namespace {

class StatusLines : public FormsFixture {
 protected:
  void Line(const std::string& s) { F().StatusLine(s.data(), static_cast<int>(s.size())); }
};

TEST_F(StatusLines, FieldsReachTheirDisplays) {
  struct Case {
    const char* line;
    std::function<std::string(app::TForm1&)> read;
    const char* expected;
  } cases[] = {
      {"@R=J", [](auto& f) { return f.ComboBox2->Text() + "/" + std::to_string(f.IntervalIndex); },
       "10min/5"},
      {"@R=^", [](auto& f) { return f.ComboBox2->Text(); }, "30min"},
      {"@I=C", [](auto& f) { return f.ComboBox3->Text() + std::to_string(f.HasMillisDigit); },
       "1msec1"},
      {"@I=A", [](auto& f) { return f.ComboBox3->Text() + std::to_string(f.HasMillisDigit); },
       "5msec1"},
      {"@I=F", [](auto& f) { return f.ComboBox3->Text() + std::to_string(f.HasMillisDigit); },
       "1mTRC1"},
      {"@I=G", [](auto& f) { return f.ComboBox3->Text() + std::to_string(f.HasMillisDigit); },
       "Real(16Hz)0"},
      {"@I=9", [](auto& f) { return f.ComboBox3->Text() + std::to_string(f.HasMillisDigit); },
       "10mTRC0"},
      {"@I=5", [](auto& f) { return f.ComboBox3->Text() + std::to_string(f.HasMillisDigit); },
       "Real(32Hz)0"},
      {"@I=z", [](auto& f) { return f.ComboBox3->Text(); }, "Real(16Hz)"},
      {"@T=RNG50", [](auto& f) { return f.ComboBox5->Text() + std::to_string(f.ThresholdDivisor); },
       "502"},
      {"@T=RNG02", [](auto& f) { return f.ComboBox5->Text() + std::to_string(f.ThresholdDivisor); },
       "0250"},
      {"@T=RNG00", [](auto& f) { return f.ComboBox5->Text() + std::to_string(f.ThresholdDivisor); },
       "001"},
      {"@T=RNG77", [](auto& f) { return f.ComboBox5->Text() + std::to_string(f.ThresholdDivisor); },
       "1010"},
      {"@C=  1234  32000",
       [](auto& f) {
         return f.Label13->Caption() + "|" + f.Label39->Caption() + "|" +
                std::to_string(f.ProgressBar1->Max());
       },
       "1234|32000|1234"},
      {"@D=1.5G", [](auto& f) { return f.ComboBox1->Text() + std::to_string(f.ThresholdRaw); },
       "1515"},
      {"@d=07", [](auto& f) { return f.ComboBox1->Text(); }, "07"},
      {"@B=BUZZ0", [](auto& f) { return f.Label19->Caption(); }, "BZ-ON"},
      {"@B=BUZZ1", [](auto& f) { return f.Label19->Caption(); }, "BZ-OFF"},
      {"@M=N1003", [](auto& f) { return f.Label18->Caption(); }, "03"},
      {"@M=N1042rest", [](auto& f) { return f.Label18->Caption(); }, "42"},
      {"@Y=2015", [](auto& f) { return f.Label15->Caption(); }, "2015"},
      {"@s=STAT0", [](auto& f) { return f.ComboBox4->Text(); }, "Sleep"},
      {"@s=STAT1", [](auto& f) { return f.ComboBox4->Text(); }, "開始"},
      {"@w=W05", [](auto& f) { return f.Label31->Caption(); }, "05"},
      {"@L=LTC-3", [](auto& f) { return f.Edit14->Text(); }, "-3"},
      {"@G=5 DR10 LCD7 N",
       [](auto& f) { return std::to_string(f.ModeBits) + f.Label33->Caption(); }, "5DR10 LCD7 N"},
      {"@g=5 X",
       [](auto& f) {
         return std::to_string(f.ModeBits) + std::to_string(f.ThresholdDivisor) +
                f.ComboBox5->Text();
       },
       "2250"},
      // "@A": three groups of six after the first blank (blank, sign or
      // hundreds digit, label, "=", two digits); "h" picks the edits.
      {"@A h -x=03  y=00  z=01",
       [](auto& f) { return f.Edit1->Text() + "|" + f.Edit2->Text() + "|" + f.Edit6->Text(); },
       "-03|OFF|ON"},
      {"@A H  X=00  Y=12 -Z=05",
       [](auto& f) { return f.Edit7->Text() + "|" + f.Edit8->Text() + "|" + f.Edit11->Text(); },
       "OFF| 12|-05"},
      {"@F f  X=10 -Y=20 1Z=30",
       [](auto& f) { return f.Edit15->Text() + f.Edit16->Text() + f.Edit17->Text(); }, " 10-20130"},
  };
  for (auto& c : cases) {
    Line(c.line);
    EXPECT_EQ(c.read(F()), c.expected) << c.line;
  }
}

// The typed status follows every display the parser writes; each line that
// changes it is one signal, a line that changes nothing none.
TEST_F(StatusLines, TheTypedStatusFollowsTheDisplays) {
  using S = link::LoggerStatus;
  struct Case {
    const char* line;
    std::function<bool(const S&)> holds;
  } cases[] = {
      {"@R=^", [](const S& s) { return s.interval == "30min"; }},
      {"@I=C", [](const S& s) { return s.sampling == "1msec" && s.millisecondDigit; }},
      {"@I=5", [](const S& s) { return s.sampling == "Real(32Hz)" && !s.millisecondDigit; }},
      {"@T=RNG02", [](const S& s) { return s.model == "02" && s.countsPerG == 50; }},
      {"@g=5 X",
       [](const S& s) { return s.model == "50" && s.countsPerG == 2 && s.modeLine == "X"; }},
      {"@C=  1234  32000",
       [](const S& s) {
         return s.records.text == "1234" && s.records.value == 1234 && s.capacity == "32000";
       }},
      {"@D=1.5G", [](const S& s) { return s.threshold.text == "15" && s.threshold.value == 15; }},
      {"@B=BUZZ1", [](const S& s) { return !s.buzzer; }},
      {"@B=BUZZ0", [](const S& s) { return s.buzzer; }},
      {"@M=N1003", [](const S& s) { return s.unit.text == "03" && s.unit.value == 3; }},
      {"@Y=2015", [](const S& s) { return s.year.value == 2015; }},
      {"@Y=abcd", [](const S& s) { return s.year.text == "abcd" && !s.year.value; }},
      {"@s=STAT0", [](const S& s) { return s.mode == "Sleep"; }},
      {"@s=STAT1", [](const S& s) { return s.mode == "開始"; }},
      {"@w=W05", [](const S& s) { return s.wait.value == 5; }},
      {"@L=LTC-3", [](const S& s) { return s.lowTemperature.value == -3; }},
      {"@W=DETC1", [](const S& s) { return s.detection; }},
      {"@A h -x=03  y=00  z=01",
       [](const S& s) { return s.hazard.value == -3 && !s.gravity && s.endless; }},
      {"@A H  X=01  Y=12 -Z=05",
       [](const S& s) { return s.hundredHz && s.display.value == 12 && s.df.value == -5; }},
      {"@F f  X=10 -Y=20 1Z=30",
       [](const S& s) { return s.adjustX == " 10" && s.adjustY == "-20" && s.adjustZ == "130"; }},
  };
  int signals = 0;
  F().Session.OnStatusChange([&](const S&) { ++signals; });
  for (auto& c : cases) {
    const int before = signals;
    Line(c.line);
    EXPECT_TRUE(c.holds(F().Session.Status())) << c.line;
    EXPECT_EQ(signals, before + 1) << c.line;
  }
  const int before = signals;
  Line("@s=STAT1");  // as it was: no signal
  Line("@Q=whatever");
  EXPECT_EQ(signals, before);
}

TEST_F(StatusLines, NegativeCountIsReportedAndMadePositive) {
  Line("@C=  -25  72020");
  EXPECT_EQ(F().DataCount, 25);
  EXPECT_EQ(F().ProgressBar1->Max(), 25);
  EXPECT_EQ(Modals().Messages(), std::vector<std::string>{"データ数不具合"});
}

TEST_F(StatusLines, TheLargestCountEndsADownloadAsAFullStore) {
  // A count at the largest number (also what the smallest negative one
  // becomes) during a download: its end decodes the whole store.
  for (const char* line : {"@C=  2147483647  72020", "@C=  -2147483648  72020"}) {
    F().Downloading = 1;
    Line(line);
    EXPECT_EQ(F().DataCount, INT32_MAX) << line;
    F().Memo1->Clear();
    F().CompleteDownload();
    EXPECT_EQ(F().Downloading, 0);
    EXPECT_EQ(F().RecordCount, app::kRecordCapacity) << line;
    EXPECT_EQ(F().ProgressBar1->Max(), INT32_MAX);
  }
}

TEST_F(StatusLines, LinesThatBreakTheProtocolChangeNothingAndStayInBounds) {
  F().ComboBox2->SetText("10min");
  F().IntervalIndex = 5;
  std::string before = F().Label19->Caption();
  for (const char* bad : {"@R", "@R=", "@B=", "@B=BU", "@T=R", "@W=DET", "@A", "@Ah", "@F f", "@C",
                          "@C=", "@C=   ", "@Dx", "@I", "@M=", "@Q=whatever", "@", "@s=S"}) {
    Line(bad);
  }
  EXPECT_EQ(F().Label19->Caption(), before);
  EXPECT_EQ(F().IntervalIndex, 5);
  // A letter the interval table does not know is shown as such; the index stays.
  Line("@R=Z");
  EXPECT_EQ(F().ComboBox2->Text(), "???");
  EXPECT_EQ(F().IntervalIndex, 5);
  // A count that is no number is 0, not a conversion error.
  Line("@C=  12ab  72020");
  EXPECT_EQ(F().DataCount, 0);
  EXPECT_TRUE(Modals().Messages().empty());
}

TEST_F(StatusLines, DetectionSwitchEchoesThroughItsClickHandlerOnlyWhenReady) {
  // Not ready: the box follows the status, nothing is sent.
  Line("@W=DETC1");
  EXPECT_TRUE(F().CheckBox2->Checked());
  EXPECT_EQ(F().CheckBox2State, 1);
  EXPECT_EQ(F().Edit12->Text(), "1");
  Line("@W=DETC0");
  EXPECT_FALSE(F().CheckBox2->Checked());
  EXPECT_EQ(F().CheckBox2State, 0);
  EXPECT_TRUE(F().PendingCmd1.Empty());
}

// The logger's side of the port, as the receive handler reads it.
class ReplyBytes : public app::ByteSource {
 public:
  std::string in;
  bool CharReady() override { return !in.empty(); }
  char GetChar() override {
    char c = in.front();
    in.erase(0, 1);
    return c;
  }
  void PutString(const std::string&) override {}
};

class ReplyLines : public FormsFixture {
 protected:
  ReplyBytes logger;
  void SetUp() override {
    FormsFixture::SetUp();
    F().Bytes = &logger;
    F().LoggerAwake = 1;
  }
  void Arrive(const std::string& bytes) {
    logger.in = bytes;
    F().SerialPort1TriggerAvail(static_cast<unsigned short>(bytes.size()));
  }
};

TEST_F(ReplyLines, ADownloadLineThatOverrunsTheLineBufferEndsTheDownload) {
  // 127 characters fill the line buffer; no record is longer, so one more
  // character without a line end is not the logger's answer.
  struct {
    size_t length;
    bool abandoned;
  } cases[] = {{127, false}, {128, true}, {3000, true}};
  for (auto& c : cases) {
    Modals().Clear();
    F().Downloading = 1;
    F().DataCount = 0;
    Arrive(std::string(c.length, 'A') + "\n");
    EXPECT_EQ(F().Downloading, c.abandoned ? 0 : 1) << c.length;
    if (c.abandoned) {
      EXPECT_EQ(Modals().Messages(),
                std::vector<std::string>{
                    "受信データ不正: ロガーの応答ではないためダウンロードを中止しました"})
          << c.length;
    } else {
      EXPECT_TRUE(Modals().Messages().empty());
      EXPECT_EQ(F().DataCount, 1);
      EXPECT_EQ(F().RecordLines[0], std::string(c.length, 'A'));
    }
  }
}

TEST_F(ReplyLines, TheStepMarkSaysReadingForEveryByteAfterALinesEnd) {
  // Label23 shows "1" while bytes are read; a monitor line's end shows "3".
  // A byte after the line's end is read again ("1"), though the mark is not
  // set anew for every byte.
  const std::pair<const char*, const char*> cases[] = {
      {"p=25.3", "1"}, {"p=25.3\n", "3"}, {"p=25.3\nX", "1"}, {"p=25.3\nX=+0012\n", "3"}};
  for (auto& [bytes, mark] : cases) {
    F().Monitoring = 1;
    F().LineLen = 0;
    F().Label23->SetCaption("");
    Arrive(bytes);
    EXPECT_EQ(F().Label23->Caption(), mark) << bytes;
  }
}

}  // namespace
}  // namespace dorv::testing
