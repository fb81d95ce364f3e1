/*
 * Turns a caught exception into its class name and logs both name and message under the
 * operation's name.
 */
#include "diag/ExceptionLog.h"

#include "diag/HidLogFile.h"

#include <cstdlib>
#include <cxxabi.h>
#include <memory>
#include <typeinfo>

std::string ExceptionClassName(const std::exception &Error) {
    int status = 0;
    const char *mangled = typeid(Error).name();
    // __cxa_demangle allocates with malloc, so free releases it; a failing status or null result
    // falls back to the mangled name.
    const std::unique_ptr<char, decltype(&std::free)> name(
        abi::__cxa_demangle(mangled, nullptr, nullptr, &status), &std::free);
    return status == 0 && name ? std::string(name.get()) : std::string(mangled);
}

void LogExceptionLines(const std::string &Operation, const std::string &ClassName,
                       const std::string &Message) {
    LogMessage(1, Operation + ":: Exception class name = " + ClassName);
    LogMessage(1, Operation + ":: Exception message = " + Message);
}
