/*
 * Checks the text printed for an error code and the answers taken from the keyboard, both through
 * a fake console that collects output and feeds keys. RSXERROR is run over a table of codes, and
 * the console is emptied after each so that texts do not run together. AskKey is fed a short queue
 * of keys, and the echoed text is compared at the end.
 */
#include "commands/messages.h"

#include <gtest/gtest.h>

#include "tests/support/fake_console.h"

namespace quillon {
namespace {

TEST(RsxError, PrintsMessageAndHintLines) {
  // Code 0 prints nothing. Codes without a text of their own, here 3, 6 and -18, fall back to
  // "Error" and the signed number, without a hint line.
  const struct {
    int code;
    const char* text;
  } cases[] = {
      {0, ""},
      {-1, "Invalid LBN \nMay be not RSX disk \n"},
      {-2, "Invalid drive \n"},
      {-3, "Invalid disk structure \nMay be not RSX disk \n"},
      {-4, "Invalid file header structure \nMay be not RSX disk \n"},
      {-5, "Invalid VBN \nMay be not RSX disk \n"},
      {-6, "End of file \n"},
      {-7, "Record is too long \n"},
      {-8, "Bad RSX directory/file specification \n"},
      {-9, "Not enought memory \n"},
      {-10, "File not opened \n"},
      {-11, "Bad command \n"},
      {-12, "Bad file structure \nMay be binary file \n"},
      {-13, "Index file full \n"},
      {-14, "Device full \n"},
      {-15, "File header full \n"},
      {-16, "File header is not free \n"},
      {-17, "Bad file header number \n"},
      {-19, "Version number is too large \n"},
      {4, "Sector ID bad or not found \nMay be driver VELMOR.COM was not loaded \n"},
      {5, "Reset failed \nMay be device is not ready \n"},
      {64, "Requested track not found \nMay be driver VELMOR.COM was not loaded \n"},
      {128, "Time out \nMay be device is not ready \n"},
      {3, "Error 3.\n"},
      {6, "Error 6.\n"},
      {-18, "Error -18.\n"},
  };
  FakeConsole con;
  for (const auto& c : cases) {
    RSXERROR(c.code);
    EXPECT_EQ(con.Take(), c.text) << c.code;
  }
}

TEST(Console, QuestionsTakeOneKeyInUpperCaseWithEnterAsNo) {
  FakeConsole con;
  // Three keys for four questions, so the last call meets an empty queue. The echo shows the key
  // as typed, 'y', while the caller gets 'Y'.
  con.keys = {'y', kKeyEnter, '?'};
  EXPECT_EQ(AskKey(), 'Y');
  EXPECT_EQ(AskKey(), 'N');
  EXPECT_EQ(AskKey(), '?');
  EXPECT_EQ(AskKey(), 'N');  // end of input answers Enter
  EXPECT_EQ(con.out, "y?");  // keys are echoed, Enter is not
}

}  // namespace
}  // namespace quillon
