#pragma once
// The models a new demo installation's users find in their model base, so that the first
// "Загрузить" opens an ordinary window instead of a blank list: a one-sash and a two-sash window and
// a door generated from their configuration texts, a balcony block and an arched window drawn in
// the editor and saved as a user saves them. Each is made by the program's own generator or editor
// and stored by its own storing code.

#include "data/shippeddatabases.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <stdexcept>

namespace data {
class TRMSRV;
}

namespace catalogue {

// A demo model that the editor refused to draw or store; what() is UTF-8 text naming the model.
class EDemoModel : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The names of the demo models as the catalogue lists them.
QStringList DemoModelNames();

// Stores the demo models into the models database the server is connected to. A name the
// catalogue holds already keeps its model. Returns the names stored. Database errors pass on as
// fb::EDatabaseError, a model the editor refuses as EDemoModel.
QStringList StoreDemoModels(data::TRMSRV& server);

// Gives every user of the offers database in the folder whose name is written in capitals (the
// users the login gives a models database) his models database with the demo models in it, made as
// his first login would make it. A models database that exists already is left as it is.
void CreateDemoModelDatabases(const QString& folder, const data::ShippedDatabaseOptions& options = {},
                              const std::function<void(const QString&)>& log = {});

} // namespace catalogue
