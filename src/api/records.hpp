#pragma once
// Every record the service sends or receives, one header per area.
#include "api/auth_records.hpp"
#include "api/scheduling_records.hpp"
#include "api/media_records.hpp"
#include "api/account_records.hpp"
