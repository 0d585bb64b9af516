#pragma once
// Every record the service sends or receives, one header per area.
#include "api/auth_records.hpp"
