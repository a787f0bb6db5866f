/*
 * Fills in the name and code text; locale stays empty until the caller sets it.
 */
#include "app/ContrySelectionModel.h"

namespace camclient::app {

ContrySelectionModel::ContrySelectionModel(long long code, const QString& name)
    : ContryName(name), ContryCode(QStringLiteral("+%1").arg(code)) {}

}  // namespace camclient::app
