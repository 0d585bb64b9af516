#include "api/client.hpp"

namespace quorvel::api {

// The service groups accounts by platform; the page wants one list. Each
// account takes its group's platform, whatever its own member said.
Result<List<SocialAccount>> Client::GetConnectedAccounts() {
  List<ConnectedAccountGroup> groups;
  if (auto status = Get("/social/connected-accounts/", &groups); !status) return std::unexpected(*status.error);
  List<SocialAccount> accounts;  // stays null when no group holds an account
  for (auto& group : groups.value_or(std::vector<ConnectedAccountGroup>{})) {
    for (auto& account : group.Accounts.value_or(std::vector<SocialAccount>{})) {
      account.Platform = group.Platform;
      if (!accounts) accounts.emplace();
      accounts->push_back(std::move(account));
    }
  }
  return accounts;
}

}  // namespace quorvel::api
