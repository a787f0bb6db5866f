#pragma once
// Purchases of the cloud's paid services: offers, buyer, payment method,
// per-device cloud addresses, and the account's payment transactions.

#include "model/ResultModel.h"

namespace camclient::model {

struct ProductModel : ResultModel {
  OptionalText serviceMonths;
  OptionalText buyMode;
  OptionalText unit;
  CAMCLIENT_MODEL_FIELDS(ProductModel, serviceMonths, buyMode, unit)
};

struct BuyerModel : ResultModel {
  OptionalText uid;
  OptionalText email;
  CAMCLIENT_MODEL_FIELDS(BuyerModel, uid, email)
};

struct CloudDeviceModel : ResultModel {
  OptionalText did;
  OptionalText mts;
  OptionalText devGatewayUrl;
  OptionalText devCloudStorUrl;
  OptionalText devTzName;
  OptionalText devTzValue;
  CAMCLIENT_MODEL_FIELDS(CloudDeviceModel, did, mts, devGatewayUrl, devCloudStorUrl, devTzName,
                         devTzValue)
};

struct PaypalModel : ResultModel {
  OptionalText approvalUrl;  // where the buyer approves the payment
  CAMCLIENT_MODEL_FIELDS(PaypalModel, approvalUrl)
};

struct PayModel : ResultModel {
  OptionalText payMode;
  ModelRef<PaypalModel> paypal;
  CAMCLIENT_MODEL_FIELDS(PayModel, payMode, paypal)
};

struct AmountDesModel : ResultModel {
  OptionalText currency;
  OptionalText value;
  CAMCLIENT_MODEL_FIELDS(AmountDesModel, currency, value)
};

// The payment provider's description of one transaction (its keys are snake case).
struct TransactionDesModel : ResultModel {
  ModelRef<AmountDesModel> amount;
  ModelRef<AmountDesModel> fee_amount;
  ModelRef<AmountDesModel> net_amount;
  OptionalText payer_email;
  OptionalText payer_name;
  OptionalText status;
  OptionalText time_stamp;
  OptionalText time_zone;
  OptionalText transaction_id;
  OptionalText transaction_type;
  CAMCLIENT_MODEL_FIELDS(TransactionDesModel, amount, fee_amount, net_amount, payer_email,
                         payer_name, status, time_stamp, time_zone, transaction_id,
                         transaction_type)
};

struct TransactionModel : ResultModel {
  OptionalText uid;
  OptionalText agreementId;
  OptionalText planName;
  OptionalText transactionId;
  OptionalText status;
  OptionalText amountCurrency;
  OptionalText amountValue;
  OptionalText transactionTs;
  OptionalText transactionTime;  // "yyyy-MM-dd'T'HH:mm:ssZ"
  OptionalText transactionDate;
  ModelRef<TransactionDesModel> transaction;
  CAMCLIENT_MODEL_FIELDS(TransactionModel, uid, agreementId, planName, transactionId, status,
                         amountCurrency, amountValue, transactionTs, transactionTime,
                         transactionDate, transaction)

  // `transactionTime` as "yyyy-MM-dd HH:mm:ss" local time; none when absent
  // or not in its pattern.
  OptionalText transactionStartTime() const;
};

struct TransactionsModel : ResultModel {
  ModelList<TransactionModel> transactions;
  CAMCLIENT_MODEL_FIELDS(TransactionsModel, transactions)
};

}  // namespace camclient::model
