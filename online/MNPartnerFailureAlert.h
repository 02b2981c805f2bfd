#pragma once
#include "platform/foundation/Error.h"

// The alert of a failed partner request: "No internet connection." while unreachable, the
// partner-sharing alert of a CompanionErrorDomain error, else the server-problem message.
void ShowPartnerRequestFailureAlert(const foundation::Error& error);
