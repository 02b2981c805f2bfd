#pragma once
// The symptom catalogue list: shows or hides each standard symptom and leads to the custom ones.

#include "calendar/CatalogueEditors.h"

class SymptomsEditViewController : public CatalogueListViewController<SymptomCatalogue> {
public:
    using CatalogueListViewController::CatalogueListViewController;
};
