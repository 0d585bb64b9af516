#pragma once

namespace quorvel::service {

class Database;

// Creates the tables that are missing; existing data is kept.
void createSchema(Database& db);

}  // namespace quorvel::service
