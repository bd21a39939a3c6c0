// Application frame, editor, environment and the navigation guard.
#pragma once

#include "VEXHostExport.h"
#include "VEXStrings.h"

/// The application's main frame.
class VEXHOST_API VEXApplicationFrame {
 public:
  /// The frame, or null when there is none. Not owned by the caller.
  static VEXApplicationFrame* GetFrame();
  /// Name of the current workshop.
  VEXString GetCurrentWorkshop();

 private:
  VEXApplicationFrame() = default;
};

/// An editor of the application.
class VEXHOST_API VEXFrmEditor {
 public:
  /// The current editor, or null when there is none. Not owned by the caller.
  static VEXFrmEditor* GetCurrentEditor();

 private:
  VEXFrmEditor() = default;
};

/// Value of environment variable `name`, or null when it is not defined.
VEXHOST_API const char* VEXGetEnv(const char* name);

enum VEXPLMExtendedNavigationUnlockerMode {
  VEXPLMExtendedNavigationUnlockerMode0 = 0,
  VEXPLMExtendedNavigationUnlockerMode1 = 1
};

/// Guard that opens extended navigation for as long as it lives.
class VEXHOST_API VEXPLMExtendedNavigationUnlocker {
 public:
  explicit VEXPLMExtendedNavigationUnlocker(VEXPLMExtendedNavigationUnlockerMode mode);
  ~VEXPLMExtendedNavigationUnlocker();
  VEXPLMExtendedNavigationUnlocker(const VEXPLMExtendedNavigationUnlocker&) = delete;
  VEXPLMExtendedNavigationUnlocker& operator=(const VEXPLMExtendedNavigationUnlocker&) = delete;
};
