// The two error lines with which a failure caught at a handler's or the program's border is logged.
#pragma once

#include <exception>
#include <string>

// The demangled name of Error's dynamic type; the raw type name when it cannot be demangled.
std::string ExceptionClassName(const std::exception &Error);

// Logs "<Operation>:: Exception class name = <ClassName>" and "<Operation>:: Exception message =
// <Message>" as errors.
void LogExceptionLines(const std::string &Operation, const std::string &ClassName,
                       const std::string &Message);

// Runs Step; an exception that leaves it is logged with the two lines under Operation's name, one of
// no standard type under UnknownClass. True when nothing left it.
template <typename TStep>
bool RunGuarded(const std::string &Operation, TStep &&Step, const char *UnknownClass = "unknown exception") {
    try {
        Step();
        return true;
    } catch (const std::exception &e) {
        LogExceptionLines(Operation, ExceptionClassName(e), e.what());
    } catch (...) {
        LogExceptionLines(Operation, UnknownClass, "an exception of unknown type");
    }
    return false;
}
