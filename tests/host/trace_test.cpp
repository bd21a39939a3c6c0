/*
 * Checks the text the trace formatter produces and the way trace calls reach the host's trace
 * record. The table test sends each format through a variadic wrapper and compares strings, with
 * no session involved. The fixture tests call the trace functions themselves, then examine the
 * captured lines or the activity indicator.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cstdarg>
#include <cstdint>

#include "host_fixture.h"

namespace lucompat_test {
namespace {

std::string Format(const char* format, ...) {
  va_list args;
  va_start(args, format);
  // The result is held in a local so that va_end runs before the return.
  std::string text = hostsim::FormatTrace(format, args);
  va_end(args);
  return text;
}

void* Pointer(std::uintptr_t value) { return reinterpret_cast<void*>(value); }

TEST(FormatTraceTest, Conversions) {
  struct Case {
    std::string text;
    std::string expected;
  };
  // Hex output is padded to eight digits but never cut: 0xab gives 000000AB, while a 64-bit
  // pointer keeps all sixteen. An unsupported %s or a lone trailing % stays as written.
  const Case cases[] = {
      {Format("plain text\n"), "plain text\n"},
      {Format("  blanks  kept \n\n"), "  blanks  kept \n\n"},
      {Format("count %d.", 42), "count 42."},
      {Format("%d|%d|%d", 0, -7, INT_MIN), "0|-7|-2147483648"},
      {Format("%d", INT_MAX), "2147483647"},
      {Format("hr = %d\n", static_cast<int>(0x80004005u)), "hr = -2147467259\n"},
      {Format("p=%08X", Pointer(0)), "p=00000000"},
      {Format("p=%08X", Pointer(0x1234)), "p=00001234"},
      {Format("p=%08X", Pointer(0xDEADBEEF)), "p=DEADBEEF"},
      {Format("%08X", Pointer(0x12345678ABCDEF01u)), "12345678ABCDEF01"},
      {Format("%X %x", Pointer(0xab), Pointer(0xcd)), "000000AB 000000CD"},
      {Format("100%% sure"), "100% sure"},
      {Format("%s stays"), "%s stays"},
      {Format("%d and %08X: %d\n", 1, Pointer(0xA0), 2), "1 and 000000A0: 2\n"},
      {Format("trailing %"), "trailing %"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.text, c.expected);
}

class TraceChannelTest : public HostTest {};

TEST_F(TraceChannelTest, EachFunctionWritesOneLineAtItsLevel) {
  TraceEnter("enter %d\n", 1);
  TraceLeave("leave");
  TraceLog("log %08X", Pointer(0x10));
  TraceWarning("warning ");
  TraceError("error %d", -1);
  // Text must match exactly: no newline is added to "leave", and the blank ending "warning "
  // survives.
  EXPECT_EQ(TakeTrace(),
            (Lines{Enter("enter 1\n"), Leave("leave"), Log("log 00000010"), Warning("warning "), Error("error -1")}));
}

TEST_F(TraceChannelTest, InstallAppliesTheTraceSetting) {
  b.Host().trace = false;
  Build();
  EXPECT_FALSE(hostsim::TraceActive());
  session->settings().trace = true;
  session->Install();
  // ASSERT stops the test here if tracing is off, because the next line dereferences an indicator
  // that is null when inactive.
  ASSERT_TRUE(hostsim::TraceActive());
  EXPECT_EQ(*BatchTrace.ActivityIndicator, 1);
  hostsim::SetTraceActive(false);
  EXPECT_EQ(BatchTrace.ActivityIndicator, nullptr);
}

}  // namespace
}  // namespace lucompat_test
