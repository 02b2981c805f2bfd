#include "views/AppServices.h"

#include "platform/ui/Application.h"

AppServices* AppServices::current() {
    return dynamic_cast<AppServices*>(ui::Application::shared().delegate());
}
