/*
 * Holds the shared instance as a function-local static, so concurrent first calls construct just
 * one.
 */
#include "model/app/AppVariable.h"

namespace camclient::model {

AppVariable& AppVariable::sharedInstance() {
  static AppVariable instance;
  return instance;
}

}  // namespace camclient::model
