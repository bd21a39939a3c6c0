/*
 * Finds the first built-in type a host type is a kind of, trying them in table order.
 */
#include "answers/TypeAnswers.h"

namespace lucompat_capture {

TypeAnswers Answers(const VEXPLMTypeH& type) {
  TypeAnswers answers;
  for (int k = 0; k < kBuiltinCount; ++k) {
    const VEXPLMTypeH builtin(kBuiltins[k], VEXPLMRepositoryName_Null);
    if (type.IsKindOf(builtin) == S_OK) {
      answers.builtin = k;
      // S_OK both ways means the same type; a subtype passes only the first test.
      answers.exact = builtin.IsKindOf(type) == S_OK;
      break;
    }
  }
  return answers;
}

TypeAnswers AnswersOf(VEXIAdpType* type) {
  const VEXPLMTypeH handle(type);
  const TypeAnswers answers = Answers(handle);
  type->Release();
  return answers;
}

}  // namespace lucompat_capture
