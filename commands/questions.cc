#include "commands/questions.h"

#include "commands/messages.h"
#include "platform/console.h"

namespace quillon {

Overwrite AskOverwrite(const char* name) {
  const Question asking;
  for (;;) {
    ConPrintf(msg3, name);
    const int k = AskKey();
    ConPrintf("\n");
    switch (k) {
      case 'Y': return Overwrite::kYes;
      case 'N': return Overwrite::kNo;
      case 'A': return Overwrite::kAll;
      case 'E': return Overwrite::kExit;
      default:
        ConPrintf("%s", msg4);
        ConPrintf("%s", msg5);
    }
  }
}

bool AskDataLoss(const char* question) {
  const Question asking;
  ConWrite(question);
  const int k = AskKey();
  ConWrite("\n");
  return k == 'Y';
}

}  // namespace quillon
