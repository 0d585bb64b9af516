#pragma once
// How long ago this process started, by the system's own record of its start
// (so the time before main, loading included, counts); -1 when unknown.
namespace quorvel::system {

long long millisecondsSinceProcessStart();

}  // namespace quorvel::system
