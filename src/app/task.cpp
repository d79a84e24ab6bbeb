// Task commands: splitting a command into its task and argument, and giving a
// command its default task.
#include "app/task.h"

#include "core/list.h"
#include "core/text.h"
#include "lang/builtins.h"

namespace tl {

namespace {

// ORDER TASKS
constexpr char kTaskNames[] =
    "Menu,Accept,AcceptRun,MantAux,MantMain,MantAuto,MantMovs,LnManMain,LnNavMain,PrcExec,"
    "Report,Reorg,Copy,FileTrans,Help,Perform,FontSet,WizzSelect,ExpEval";

// A blank outside quotes wins even after a comma: "Help,A B" splits at the blank, so its first
// field "Help,A" is no task name.
char Separator(DynString command) {
  return StrFindChar(command, 0, ' ', false) != kNotFound ? ' ' : ',';
}

// The list position serves directly as the TaskNo, hence the shared order of names and enum.
uint16_t TaskOf(DynString command, char sep) {
  return ListFind(TaskNames(), ListField(command, sep, 1), ',');
}

}  // namespace

// The size less one keeps the terminating NUL out of the last name.
DynString TaskNames() { return StrMake(kTaskNames, sizeof kTaskNames - 1); }

TaskCommand TaskParse(DynString command) {
  if (Status c = StrCheck(command)) return TaskCommand{kTaskNone, c, DynString{nullptr, c}};
  uint16_t mark = StrMark();
  // Step 1: the embedded expressions ("MantMain [FILE$],2"), in quotes too.
  DynString expanded = command;
  if (StrFindChar(command, 0, '[', true) != kNotFound) {
    expanded = MacroExpand(command, kMacroInQuotes, StrMake("", 0));
    if (Status c = StrCheck(expanded)) {
      StrRelease(mark);
      return TaskCommand{kTaskNone, c, DynString{nullptr, c}};
    }
  }
  // Chosen only after expansion, because an expanded value may bring in a blank.
  char sep = Separator(expanded);
  uint16_t task = TaskOf(expanded, sep);
  if (task == kTaskNone) {
    StrRelease(mark);
    return TaskCommand{kTaskNone, BADINPUTDATA, StrMake("", 0)};
  }
  // "Help,TLHELP.HLP,5" leaves "TLHELP.HLP,5"; later separators stay in the argument.
  DynString argument = StrKeep(mark, ListSetField(expanded, StrMake("", 0), sep, -1));
  return TaskCommand{task, StrCheck(argument), argument};
}

DynString TaskQualify(DynString text, uint16_t default_task) {
  if (StrCheck(text)) return text;
  // Embedded expressions are not expanded here, so a task name produced by one is not recognised.
  if (TaskOf(text, Separator(text)) != kTaskNone) return text;
  DynString name = ListField(TaskNames(), ',', default_task);
  if (default_task == kTaskNone || name.length == 0) return text;
  uint16_t mark = StrMark();
  // With default 5, "TLMAIN,2" becomes "MantMain TLMAIN,2"; the blank makes TaskParse leave the
  // comma to the argument.
  return StrKeep(mark, StrConcat(StrConcat(name, StrMake(" ", 1)), text));
}

}  // namespace tl
