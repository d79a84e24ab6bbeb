// Task commands: what a menu item or a button starts, written as a task name
// and its argument text separated by a blank (or by "," when the command holds
// no blank), e.g. "MantMain TLMAIN,2" or "Help,TLHELP.HLP,5".
#pragma once
#include <cstdint>

#include "core/status.h"
#include "core/strarea.h"

namespace tl {

// Task numbers (positions in the task name list, from 1).
// ORDER TASKS: keep in step with kTaskNames in task.cpp.
enum TaskNo : uint16_t {
  kTaskNone = 0,
  kTaskMenu,
  kTaskAccept,
  kTaskAcceptRun,
  kTaskMantAux,
  kTaskMantMain,
  kTaskMantAuto,
  kTaskMantMovs,
  kTaskLnManMain,
  kTaskLnNavMain,
  kTaskPrcExec,
  kTaskReport,
  kTaskReorg,
  kTaskCopy,
  kTaskFileTrans,
  kTaskHelp,
  kTaskPerform,
  kTaskFontSet,
  kTaskWizzSelect,
  kTaskExpEval,
  kTaskCount
};

// "Menu,Accept,...,ExpEval".
DynString TaskNames();

struct TaskCommand {
  uint16_t task;       // 0 when the first word is no task name
  Status code;         // 0, or 163 (BADINPUTDATA) for task 0
  DynString argument;  // the command without its task name and one separator
};

// Splits a task command. Its embedded expressions ("[expr]", inside quotes
// too) are expanded first (MacroExpand); then the separator is a blank when
// the expanded command holds one outside quotes, else ","; the first field is
// looked up in the task names (exact case). An error string, or a failed
// expansion (129, 146, or the expression's code), comes back as the code with
// task 0. The argument is a new string.
TaskCommand TaskParse(DynString command);
// The text unchanged when its first field (as TaskParse splits it) is a task
// name; otherwise the name of default_task, a blank and the text. A new string
// or the text; the text unchanged for an unknown default task; error string
// 146 when the result would pass 65,535 bytes.
DynString TaskQualify(DynString text, uint16_t default_task);

}  // namespace tl
