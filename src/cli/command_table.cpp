/*
 * Pairs each subcommand's name with the function that runs it and hands out the table as a span
 * over static storage.
 */
#include "cli/commands.h"

namespace cli {
namespace {

constexpr Command kCommands[] = {
    {"render", RunRender}, {"convert", RunConvert}, {"send", RunSend}, {"notify", RunNotify},
    {"log", RunLog},       {"resend", RunResend},   {"scan", RunScan}, {"contacts", RunContacts},
};

}  // namespace

std::span<const Command> AllCommands() { return kCommands; }

}  // namespace cli
