#include "platform/exit_guard.h"

#include <algorithm>
#include <exception>
#include <new>

#include "platform/dos/errors.h"
#include "platform/core/program_exit.h"

namespace platform {

std::string runtime_error_text(std::uint16_t code, const std::string& where) {
  std::string text = "Runtime error " + std::to_string(code);
  if (!where.empty()) text += " " + where;
  if (text.back() != '.') text += '.';
  return text;
}

ExitGuard::CleanupId ExitGuard::add_cleanup(Cleanup cleanup) {
  const CleanupId id = next_id_++;
  cleanups_.push_back({id, std::move(cleanup)});
  return id;
}

void ExitGuard::remove_cleanup(CleanupId id) {
  std::erase_if(cleanups_, [id](const Registered& r) { return r.id == id; });
}

void ExitGuard::runtime_error_line(std::uint16_t code, const std::string& where) {
  // On a line of its own, so that it reads (and is mirrored) as one.
  if (console_.WhereX() != 1) console_.WriteLn();
  console_.WriteLn(runtime_error_text(code, where));
}

int ExitGuard::run(const std::function<void()>& body) {
  ExitInfo exit;
  std::uint16_t runtime_code = 0;
  std::string runtime_where;
  try {
    body();
  } catch (const ProgramExit& e) {
    exit = {ExitWay::kNormal, e.code};
  } catch (const RuntimeError& e) {
    runtime_code = e.code;
    runtime_where = e.where;
    exit = {ExitWay::kRuntimeError, e.code};
  } catch (const SignalExit& e) {
    exit = {ExitWay::kSignal, kSignalBase + e.signal};
  } catch (const std::bad_alloc&) {
    runtime_code = dos::kHeapOverflow;
    runtime_where = "heap overflow";
    exit = {ExitWay::kRuntimeError, dos::kHeapOverflow};
  } catch (const std::exception& e) {
    runtime_code = kUnhandledException;
    runtime_where = std::string("unhandled exception: ") + e.what();
    exit = {ExitWay::kRuntimeError, kUnhandledException};
  } catch (...) {
    runtime_code = kUnhandledException;
    runtime_where = "unhandled exception";
    exit = {ExitWay::kRuntimeError, kUnhandledException};
  }
  exit.code &= 0xFF;  // what the process can report

  // From here on the way out is decided; a late signal must not cut it short.
  signals_.set_armed(false);
  if (exit.way == ExitWay::kRuntimeError) {
    runtime_error_line(runtime_code, runtime_where);
    if (explain_failure_) explain_failure_(runtime_where);
  }

  // A failing cleanup must not stop the others, the terminal restore or the dump.
  // (Taken out first: a cleanup may register or remove others.)
  const std::vector<Registered> cleanups = std::move(cleanups_);
  cleanups_.clear();
  for (auto it = cleanups.rbegin(); it != cleanups.rend(); ++it) {
    try {
      it->cleanup(exit);
    } catch (const RuntimeError& e) {
      errors_ << "cleanup at exit: " << runtime_error_text(e.code, e.where) << std::endl;
    } catch (const std::exception& e) {
      errors_ << "cleanup at exit: " << e.what() << std::endl;
    } catch (...) {
      errors_ << "cleanup at exit failed" << std::endl;
    }
  }
  console_.end_notice_line();
  try {
    if (restore_terminal_) restore_terminal_();
  } catch (const std::exception& e) {
    errors_ << "restoring the terminal: " << e.what() << std::endl;
  }
  dump_.write(exit.code);
  return exit.code;
}

}  // namespace platform
