// Each area of the service adds its routes here.
#pragma once

#include <httplib.h>

#include "api.hpp"

namespace quorvel::service {

class Publisher;

void addAuthRoutes(Api& api);         // sign-in, second factor, tokens, the user
void addBrandRoutes(Api& api);        // brands and switching
void addSchedulingRoutes(Api& api);   // dashboard, posts, batches, holidays
void addMediaRoutes(Api& api);        // assets, library, folders, presigned uploads
void addAccountRoutes(Api& api);      // credits, subscription, social accounts, notifications, AI text
void addStorageRoutes(httplib::Server& server, Service& svc);  // the object store
void addWebRoutes(httplib::Server& server, Service& svc);      // the HTML pages

}  // namespace quorvel::service
