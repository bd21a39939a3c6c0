/*
 * Keeps each list of answers free of repeated operations, comparing names by their text.
 */
#include "CapturedSession.h"

namespace lucompat_capture {

namespace {

bool SameText(const char* a, const char* b) {
  if (a == b) return true;
  // A null detail equals only another null, not an empty string.
  if (a == nullptr || b == nullptr) return false;
  for (; *a != '\0' && *a == *b; ++a, ++b) {
  }
  return *a == *b;
}

}  // namespace

bool CapturedSession::Note(AnswerList& list, const Answer& answer) {
  for (int at = list.first; at != kNull; at = answers[static_cast<std::size_t>(at)].next) {
    const Answer& noted = answers[static_cast<std::size_t>(at)];
    // The result is left out of the comparison, so the first one noted for an operation stays.
    if (SameText(noted.op, answer.op) && SameText(noted.detail, answer.detail) && noted.number == answer.number)
      return true;
  }
  const int at = static_cast<int>(answers.size());
  Answer added = answer;
  added.next = kNull;
  // The list is linked only after the append succeeds, so a failure leaves its ends unchanged.
  if (!answers.push_back(added)) {
    NoRoom();
    return false;
  }
  if (list.last == kNull)
    list.first = at;
  else
    answers[static_cast<std::size_t>(list.last)].next = at;
  list.last = at;
  return true;
}

}  // namespace lucompat_capture
