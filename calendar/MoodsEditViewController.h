#pragma once
// The mood catalogue list: shows or hides each standard mood and leads to the custom ones.

#include "calendar/CatalogueEditors.h"

class MoodsEditViewController : public CatalogueListViewController<MoodCatalogue> {
public:
    using CatalogueListViewController::CatalogueListViewController;
};
