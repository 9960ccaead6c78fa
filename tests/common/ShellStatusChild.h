#pragma once

#include <juce_core/juce_core.h>

// A child process whose exit status tells a crash from a success. The
// framework's ChildProcess reads a child that a signal ended (a crash, an
// abort) as exit code 0, so a host or worker that died would pass. Started
// through a shell, the status comes back as the shell gives it: the exit
// code, or 128 + the signal.
class ShellStatusChild
{
public:
    struct Result
    {
        int status = -1; // -1: the shell reported none (it was killed itself)
        juce::String output;
    };

    // command: the program and its arguments. Standard output is always
    // read (the status comes through it); streams may add standard error.
    bool start (const juce::StringArray& command, int streams = juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr)
    {
        juce::StringArray shell { "/bin/sh", "-c", "\"$0\" \"$@\"; status=$?; echo; echo \"" + tag() + "$status\"" };
        shell.addArray (command);
        return process.start (shell, streams | juce::ChildProcess::wantStdOut);
    }

    // Reads all the output until the child ends.
    Result finish()
    {
        Result result;
        result.output = process.readAllProcessOutput();
        process.waitForProcessToFinish (-1);
        const int at = result.output.lastIndexOf (tag());
        if (at < 0)
            return result;
        result.status = result.output.substring (at + tag().length()).getIntValue();
        result.output = result.output.substring (0, at).trimEnd();
        return result;
    }

    // Starts and finishes; a child that cannot start has status -1.
    static Result run (const juce::StringArray& command)
    {
        ShellStatusChild child;
        if (! child.start (command))
            return { -1, "cannot start " + command.joinIntoString (" ") };
        return child.finish();
    }

private:
    static juce::String tag() { return "child exit status: "; }

    juce::ChildProcess process;
};
