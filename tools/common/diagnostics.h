// Diagnostics in the form editors and CI annotate: "file:line: error: message".
// A run collects every problem it finds and prints them together.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

namespace txc {

enum class Severity { warning, error };

struct Diagnostic {
    std::string file;
    int line = 0;  // 0: the problem concerns the whole file
    Severity severity = Severity::error;
    std::string message;
};

class Diagnostics {
public:
    void error(std::string file, int line, std::string message) {
        add({std::move(file), line, Severity::error, std::move(message)});
    }
    void warning(std::string file, int line, std::string message) {
        add({std::move(file), line, Severity::warning, std::move(message)});
    }
    void add(Diagnostic d) {
        if (d.severity == Severity::error) ++errors_;
        list_.push_back(std::move(d));
    }

    int errors() const { return errors_; }
    const std::vector<Diagnostic>& list() const { return list_; }

    static std::string format(const Diagnostic& d) {
        std::string s = d.file;
        if (d.line > 0) s += ":" + std::to_string(d.line);
        s += d.severity == Severity::error ? ": error: " : ": warning: ";
        return s + d.message;
    }

    void print(std::FILE* out = stderr) const {
        for (const auto& d : list_) std::fprintf(out, "%s\n", format(d).c_str());
    }

private:
    std::vector<Diagnostic> list_;
    int errors_ = 0;
};

}  // namespace txc
