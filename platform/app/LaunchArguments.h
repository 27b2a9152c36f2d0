// Inside the kit: the launch's arguments and refs, kept until BApplication::Run delivers them.
#pragma once

#include <string>
#include <vector>

#include "app/Message.h"

std::vector<std::string> launch_arguments();
void set_launch_arguments(std::vector<std::string> arguments);
// The refs queued for the launch's B_REFS_RECEIVED, taken out (the queue is empty afterwards).
BMessage take_launch_refs();
void add_launch_refs(const BMessage& refs);
