/*
 * Recognises the engine's trace lines by comparing their level and text with a fixed table of
 * printf-style formats. IsEngineLine walks the table and hands each format of the right level to
 * MatchesFormat, which reads the finished text against it, literal piece by literal piece, and
 * accepts a run of digits where the format has a conversion. The table is built once and only read
 * afterwards. A line that fits no entry is not recognised, so a trace text that is added to the
 * engine or reworded there needs its entry here as well.
 */
#include "trace_texts.h"

#include <string_view>

namespace lucompat_property {

// Returns a reference to the one table, which stays valid for the rest of the run, so callers need
// no copy. The order of the entries has no effect on IsEngineLine, which only asks whether some
// entry fits.
const std::vector<TraceText>& EngineTraceTexts() {
  using L = hostsim::TraceLevel;
  // Built on the first call; the language guarantees a single initialisation even if several
  // threads arrive together. Entries are compared character for character, so odd spellings,
  // double blanks, a blank before the end and a closing "\n" are part of the text and must not be
  // tidied. The same text may stand under two levels, as
  // "LuCompatibilityIntCmdEngine:BrowsePublications" does for Enter and Leave, and each level
  // needs its own entry.
  static const std::vector<TraceText> texts = {
      {L::Enter, "LuCompatibilityIntCmdEngine - CheckIfObjsAreBSF"},
      {L::Enter, "LuCompatibilityIntCmdEngine - CheckObjects"},
      {L::Enter, "LuCompatibilityIntCmdEngine - CheckObjectsInEditor: Check for obejcts from current editor"},
      {L::Enter, "LuCompatibilityIntCmdEngine - CheckObjectsInUX: Check for obejcts from current editor"},
      {L::Enter, "LuCompatibilityIntCmdEngine - Detect Dirty Components"},
      {L::Enter, "LuCompatibilityIntCmdEngine - Set PLM Batch Context with %d objects"},
      {L::Enter, "LuCompatibilityIntCmdEngine:BrowsePublications"},
      {L::Enter, "LuCompatibilityIntCmdEngine:BrowsePublicationsInternal"},
      {L::Enter, "LuCompatibilityIntCmdEngine:CheckUnderOccurrence - There are %d occurrence in the entry list"},
      {L::Enter, "LuCompatibilityIntCmdEngine:CheckUnderReference - There are %d reference in the entry list"},
      {L::Enter, "LuCompatibilityIntCmdEngine:GetObjectsUnderRoot"},
      {L::Enter, "LuCompatibilityIntCmdEngine:PLMCoreFilter - There are %d PLMIds in input"},
      {L::Error, "LuCompatibilityIntCmdEngine - No Components has been found"},
      {L::Error, "LuCompatibilityIntCmdEngine - No Context"},
      {L::Error, "LuCompatibilityIntCmdEngine:: ObjectsOptimisation - No root has been found"},
      {L::Error, "LuCompatibilityIntCmdEngine::CheckIfObjsAreNotE-RType - no input objects"},
      {L::Error,
       "LuCompatibilityIntCmdEngine::CheckIfObjsBelongToDWS- Cannot determine if data belong to Reference or DWS "
       "(Default == Export Authorised)"},
      {L::Error, "LuCompatibilityIntCmdEngine::CheckObjectsInEditor - Complete and Open object in session just failed"},
      {L::Error, "LuCompatibilityIntCmdEngine::CheckObjectsInEditor - GetEditedRootPLMComponents FAILED"},
      {L::Error, "LuCompatibilityIntCmdEngine::CheckObjectsInEditor - Impossible to add the root for opening process "},
      {L::Error, "LuCompatibilityIntCmdEngine::CheckObjectsInEditor - No current Editor found"},
      {L::Error, "LuCompatibilityIntCmdEngine::CheckObjectsInEditor - No root has been found"},
      {L::Error, "LuCompatibilityIntCmdEngine:BrowsePublications - Bad Input"},
      {L::Error, "LuCompatibilityIntCmdEngine:BrowsePublicationsInternal - Bad Input"},
      {L::Error, "LuCompatibilityIntCmdEngine:CheckUnderOccurrence - No occurrence to check \n"},
      {L::Error, "LuCompatibilityIntCmdEngine:CheckUnderReference - No Children under Ref[%d], continue to next... \n"},
      {L::Error, "LuCompatibilityIntCmdEngine:CheckUnderReference - No reference to check \n"},
      {L::Error,
       "LuCompatibilityIntCmdEngine:GetObjectsUnderRoot - Cannot get the VEXIPLMNavReference or VEXIPLMNavOccurrence "
       "or VEXIPLMNavRepReference"},
      {L::Error, "LuCompatibilityIntCmdEngine:GetObjectsUnderRoot - No Root as entrance point"},
      {L::Error,
       "LuCompatibilityIntCmdEngine:GetObjectsUnderRoot - No children under occurrence (Root may need Open and Expand "
       "All)"},
      {L::Leave, "LuCompatibilityIntCmdEngine - CheckIfObjsAreBSF"},
      {L::Leave, "LuCompatibilityIntCmdEngine - No unsaved components found"},
      {L::Leave, "LuCompatibilityIntCmdEngine - SetPLMContext returns [%d] HR \n"},
      {L::Leave, "LuCompatibilityIntCmdEngine - a component is unsaved"},
      {L::Leave, "LuCompatibilityIntCmdEngine:BrowsePublications"},
      {L::Leave, "LuCompatibilityIntCmdEngine:BrowsePublicationsInternal"},
      {L::Leave, "LuCompatibilityIntCmdEngine:CheckUnderOccurrence - still %d occurrences to check again"},
      {L::Leave,
       "LuCompatibilityIntCmdEngine:GetObjectsUnderRoot - %d Components have just been added to the list of component "
       "to process"},
      {L::Leave, "LuCompatibilityIntCmdEngine:PLMCoreFilter - We keep [%d/%d] core types"},
      {L::Log, "LuCompatibilityIntCmdEngine - CheckIfObjsAreBSF obj is bsf <%d>"},
      {L::Log, "LuCompatibilityIntCmdEngine - Session does not needs to be saved"},
      {L::Log, "LuCompatibilityIntCmdEngine - Set PLM Batch Context OK"},
      {L::Log, "LuCompatibilityIntCmdEngine - There is no non BSF minor version in the scope"},
      {L::Log, "LuCompatibilityIntCmdEngine:: CheckObjectsInUX - No Component in session "},
      {L::Log, "LuCompatibilityIntCmdEngine:: ObjectsOptimisation - Session has NO objects that belong to DWS"},
      {L::Log, "LuCompatibilityIntCmdEngine::CheckIfObjsAreNotE-RType [%d] objects to process \n"},
      {L::Log, "LuCompatibilityIntCmdEngine::CheckObjectsInEditor - %d component(s) belong(s) to root number %d "},
      {L::Log,
       "LuCompatibilityIntCmdEngine::CheckObjectsInEditor - %d components has just been had to the component list"},
      {L::Log, "LuCompatibilityIntCmdEngine::CheckObjectsInEditor - <%08X> object has been added"},
      {L::Log, "LuCompatibilityIntCmdEngine::CheckObjectsInEditor - IsProcessAnyMinorActive is activated"},
      {L::Log, "LuCompatibilityIntCmdEngine::CheckObjectsInEditor - root number %d "},
      {L::Log, "LuCompatibilityIntCmdEngine::CheckObjectsInUX - call GetPLMCompInNavTOS to retrieve PLM comp <%08X>"},
      {L::Log, "LuCompatibilityIntCmdEngine:BrowsePublications -  No publication under entity"},
      {L::Log, "LuCompatibilityIntCmdEngine:BrowsePublications -  No publication under reference"},
      {L::Log, "LuCompatibilityIntCmdEngine:BrowsePublicationsInternal -  just one publication under reference"},
      {L::Log,
       "LuCompatibilityIntCmdEngine:BrowsePublicationsInternal - Another publication Component has been added to the "
       "component list"},
      {L::Log, "LuCompatibilityIntCmdEngine:BrowsePublicationsInternal - Publication number %d"},
      {L::Log, "LuCompatibilityIntCmdEngine:CheckObjectsInUX - <%08X> Component has been added AdpId <%08X> "},
      {L::Log, "LuCompatibilityIntCmdEngine:CheckObjectsInUX skip object of type <PLMDMTDocument>"},
      {L::Log, "LuCompatibilityIntCmdEngine:CheckUnderOccurrence - An Instance has been added to the component list"},
      {L::Log, "LuCompatibilityIntCmdEngine:CheckUnderOccurrence - Occurrense has %d direct child(ren) \n"},
      {L::Log,
       "LuCompatibilityIntCmdEngine:CheckUnderReference - A RepRef Component has been added to the component list \n"},
      {L::Log, "LuCompatibilityIntCmdEngine:CheckUnderReference - A reference has been added to the component list \n"},
      {L::Log, "LuCompatibilityIntCmdEngine:CheckUnderReference - An Instance has been added to the component list\n"},
      {L::Log,
       "LuCompatibilityIntCmdEngine:CheckUnderReference - An Instance of Representation has been added to the "
       "component list\n"},
      {L::Log, "LuCompatibilityIntCmdEngine:CheckUnderReference - Ref[%d] has %d direct child(ren) \n"},
      {L::Log, "LuCompatibilityIntCmdEngine:CheckUnderReference - This is an instance \n"},
      {L::Log, "LuCompatibilityIntCmdEngine:CheckUnderReference - This must be a representation of reference \n"},
      {L::Log,
       "LuCompatibilityIntCmdEngine:GetObjectsUnderRoot - A Rep Reference has just been added to the component list"},
      {L::Log, "LuCompatibilityIntCmdEngine:GetObjectsUnderRoot - This is a standalone rep"},
      {L::Log, "LuCompatibilityIntCmdEngine:GetObjectsUnderRoot - We are in Silver Editor, navigating on occurence "},
      {L::Log, "LuCompatibilityIntCmdEngine:LuCompatibilityIntCmdEngine ctr"},
      {L::Log, "LuCompatibilityIntCmdEngine:~LuCompatibilityIntCmdEngine dtr"},
      {L::Warning, "LuCompatibilityIntCmdEngine::CheckIfObjsAreBSF - GetAdpID just failed"},
      {L::Warning, "LuCompatibilityIntCmdEngine::CheckObjectsInEditor - GetAdpID just failed"},
      {L::Warning, "LuCompatibilityIntCmdEngine::CheckObjectsInEditor - Root <%d> is not defined"},
      {L::Warning, "LuCompatibilityIntCmdEngine:BrowsePublicationsInternal - Cannot get PLMIPublication"},
      {L::Warning, "LuCompatibilityIntCmdEngine:BrowsePublicationsInternal - Cannot get VEXIPLMComponent"},
      {L::Warning,
       "LuCompatibilityIntCmdEngine:CheckUnderOccurrence - Impossible to get the occurence %d of the list\n"},
      {L::Warning,
       "LuCompatibilityIntCmdEngine:CheckUnderOccurrence - Impossible to get the plmcomponent of the instance"},
      {L::Warning,
       "LuCompatibilityIntCmdEngine:CheckUnderOccurrence - Impossible to get the plmcomponent of the reference\n"},
      {L::Warning, "LuCompatibilityIntCmdEngine:CheckUnderOccurrence - No Children under occurrence \n"},
      {L::Warning, "LuCompatibilityIntCmdEngine:CheckUnderReference - Get PLMComponent aborts \n"},
      {L::Warning, "LuCompatibilityIntCmdEngine:CheckUnderReference - Get Representation of Instance Aborts \n"},
      {L::Warning, "LuCompatibilityIntCmdEngine:CheckUnderReference - Get VEXIPLMNavEntity aborts \n"},
      {L::Warning, "LuCompatibilityIntCmdEngine:CheckUnderReference - GetReferenceInstanceOf aborts \n"},
      {L::Warning, "LuCompatibilityIntCmdEngine:CheckUnderReference - GetRepReferenceInstanceOf Aborts \n"},
      {L::Warning,
       "LuCompatibilityIntCmdEngine:CheckUnderReference - Impossible to get the plmcomponent of the instance of "
       "representation\n"},
      {L::Warning,
       "LuCompatibilityIntCmdEngine:CheckUnderReference - Impossible to get the plmcomponent of the instance\n"},
      // Closing lines of the verdict.
      {L::Leave, "LuCompatibilityIntCmdEngine - Session needs to be saved"},
      {L::Leave, "LuCompatibilityIntCmdEngine:: ObjectsOptimisation- Session has objects that belong to DWS"},
      {L::Leave, "LuCompatibilityIntCmdEngine:: ObjectsOptimisation - Session has objects that belong to E-R type"},
      {L::Leave, "LuCompatibilityIntCmdEngine:: ObjectsOptimisation - Session has NO objects that belong to E-R type"},
      // One line per to-do status read.
      {L::Log, "LuCompatibilityIntCmdEngine - VEXPLMLogStatusDeleted"},
      {L::Log, "LuCompatibilityIntCmdEngine - VEXPLMLogStatusCreated"},
      {L::Log, "LuCompatibilityIntCmdEngine - VEXPLMLogStatusModified"},
      {L::Log, "LuCompatibilityIntCmdEngine - VEXPLMLogStatusError"},
      {L::Log, "LuCompatibilityIntCmdEngine - VEXPLMLogStatusNull"},
      // The expansion gives up on a structure that contains itself.
      {L::Error,
       "LuCompatibilityIntCmdEngine:GetObjectsUnderRoot - Cycle in the product structure, the root cannot be expanded"},
      // ... and on one its buffers found no room for.
      {L::Error, "LuCompatibilityIntCmdEngine:GetObjectsUnderRoot - Not enough memory, the root cannot be expanded"},
      // Answers of the workspace membership test.
      {L::Log, "LuCompatibilityIntCmdEngine::CheckIfObjsBelongToDWS- All Component belongs to Reference"},
      {L::Log, "LuCompatibilityIntCmdEngine::CheckIfObjsBelongToDWS- Corvane Env All Components belongs to a DWS"},
      {L::Log,
       "LuCompatibilityIntCmdEngine::CheckIfObjsBelongToDWS- All Components belongs to a DWS, Export not allowed!"},
      {L::Log,
       "LuCompatibilityIntCmdEngine::CheckIfObjsBelongToDWS- Data belongs to several workspace ! Export not allowed !"},
  };
  return texts;
}

namespace {

// Plain comparisons instead of std::isdigit, which depends on the locale and is undefined for
// negative char values other than EOF.
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
// Lower-case letters are refused because %08X prints upper case only.
bool IsUpperHex(char c) { return IsDigit(c) || (c >= 'A' && c <= 'F'); }

}  // namespace

// True when `text` as a whole could have been printed with `format`; a mere prefix is not enough.
// It knows %d and %08X, the two conversions the table uses, so an entry with another one, such as
// %s, needs a new branch here first. For "We keep [%d/%d] core types" and "We keep [3/12] core
// types" it takes "We keep [", 3, "/", 12 and "] core types", and both sides end together. Both
// views are taken by value, so trimming them does not touch the caller's strings.
bool MatchesFormat(std::string_view format, std::string_view text) {
  // Each pass that does not return removes at least the '%' from the format, so the loop ends.
  for (;;) {
    // The literal part up to the next conversion, compared at once.
    const std::size_t conversion = format.find('%');
    // Without a further '%', `conversion` is npos and substr yields all that is left of the
    // format. The piece is empty when the format starts with a conversion or has two in a row, and
    // then it matches trivially.
    const std::string_view literal = format.substr(0, conversion);
    if (!text.starts_with(literal)) return false;
    // `literal` views the format, not the text, so its size stays usable after the text has been
    // cut.
    text.remove_prefix(literal.size());
    // The format is used up, so anything left in the text is a mismatch: "root number 2 " fits
    // "root number %d ", while "root number 2 x" does not.
    if (conversion == std::string_view::npos) return text.empty();
    // Leaves the '%' at the front, where the tests below expect it.
    format.remove_prefix(literal.size());
    // Counts the characters of the text that the conversion takes; they are removed together at
    // the end of the pass.
    std::size_t i = 0;
    if (format.starts_with("%d")) {
      // %d prints a sign only for negative numbers, so '-' is accepted and '+' is not.
      if (i < text.size() && text[i] == '-') ++i;
      // Remembered after the sign, so that a lone "-" does not pass as a number.
      const std::size_t first_digit = i;
      while (i < text.size() && IsDigit(text[i])) ++i;
      // At least one digit is required: "Ref[]" does not fit "Ref[%d]". The value is not checked,
      // so leading zeros or a number too large for an int still match.
      if (i == first_digit) return false;
      // A conversion is never followed by a digit in the engine's texts, so
      // the longest run of digits is the only candidate.
      format.remove_prefix(2);
    } else if (format.starts_with("%08X")) {
      while (i < text.size() && IsUpperHex(text[i])) ++i;
      // The 8 in the format is a minimum width filled with zeros, so "0012F3A0" fits, "12F3A0"
      // does not, and a value of more than eight digits is accepted. The run above takes every hex
      // digit it finds without going back, which works because each %08X in the table is followed
      // by '>'. An entry with a hex digit right after the conversion would never match.
      if (i < 8) return false;
      // Four characters, the length of "%08X"; the two have to change together.
      format.remove_prefix(4);
    } else {
      // Any other '%' stands for itself.
      if (text.empty() || text.front() != '%') return false;
      // Only the '%' is consumed on both sides, and what follows it in the format is compared as
      // literal text in the next pass. A "%%" in a format thus stands for two percent signs in the
      // text, not for one as in printf.
      i = 1;
      format.remove_prefix(1);
    }
    // `i` never exceeds the text's size, as remove_prefix requires: both runs stop at its end, and
    // the '%' branch has checked that the text is not empty.
    text.remove_prefix(i);
  }
}

// Level and text must both fit the same entry. "LuCompatibilityIntCmdEngine:BrowsePublications" is
// recognised as Enter or Leave but not as Log, although the text is known.
bool IsEngineLine(const hostsim::TraceLine& line) {
  // The level is compared first, which spares the text comparison for entries of other levels. The
  // search stops at the first entry that fits.
  for (const TraceText& text : EngineTraceTexts())
    if (text.level == line.level && MatchesFormat(text.format, line.text)) return true;
  // Also the answer for an empty text, since every format in the table begins with literal
  // characters.
  return false;
}

}  // namespace lucompat_property
