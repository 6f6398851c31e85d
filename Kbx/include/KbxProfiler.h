#pragma once
// Profiling hooks; they do nothing in this build.

class KbxPerfCounter {
public:
    explicit KbxPerfCounter(char const* name = nullptr) : name_(name) {}
    void start() {}
    void stop() {}
    char const* name() const { return name_; }

private:
    char const* name_;
};

class KbxProfiler {
public:
    static void addPerfCounter(KbxPerfCounter*) {}
    static void newFrame() {}
    static void report() {}
};
