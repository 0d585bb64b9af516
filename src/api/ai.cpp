#include "api/client.hpp"

namespace quorvel::api {

// A missing platform list is sent as null, an empty one as []. The service's
// own `success` flag is passed on; it does not make the call fail.
Result<GeneratePostResponse> Client::GeneratePost(const std::string& prompt, const List<std::string>& platforms,
                                                  const std::string& tone) {
  const GeneratePostRequest request{.Prompt = prompt, .Tone = tone, .Platforms = platforms};
  GeneratePostResponse answer;
  if (auto status = Post("/ai/generate-post/", toJson(request), &answer); !status)
    return std::unexpected(*status.error);
  return answer;
}

}  // namespace quorvel::api
