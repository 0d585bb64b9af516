#include "api/client.hpp"

namespace quorvel::api {

// A missing platform list is sent as null, an empty one as []. The service's
// own `success` flag is passed on; it does not make the call fail.
Result<GeneratePostResponse> Client::GeneratePost(const std::string& prompt, const List<std::string>& platforms,
                                                  const std::string& tone) {
  const GeneratePostRequest request{.Prompt = prompt, .Tone = tone, .Platforms = platforms};
  GeneratePostResponse answer;
  auto status = Post("/ai/generate-post/", toJson(request), &answer);
  return outcome(status, std::move(answer));
}

}  // namespace quorvel::api
