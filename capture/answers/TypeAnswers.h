// A PLM type as its answers show it: which built-in type it is a kind of, and
// whether it is that type itself, asked of the host's type handles.
#pragma once

#include "VEXHost.h"

namespace lucompat_capture {

/// The built-in types, as the engine names them, and the index of the
/// document type among them.
inline constexpr const char* kBuiltins[] = {"PLMCoreReference", "PLMCoreRepReference", "PLMCoreInstance",
                                            "PLMCoreRepInstance", "PLMDMTDocument"};
inline constexpr int kBuiltinCount = 5;
inline constexpr int kDocument = 4;

struct TypeAnswers {
  int builtin = -1;  // index in kBuiltins, -1 for none
  bool exact = false;
};

/// What `type` answers when asked whether it is a kind of each built-in type
/// in turn (and, for the first it is, whether that type is a kind of it).
TypeAnswers Answers(const VEXPLMTypeH& type);

/// The answers of `type`, whose reference this gives back before the handle
/// made from it goes.
TypeAnswers AnswersOf(VEXIAdpType* type);

}  // namespace lucompat_capture
