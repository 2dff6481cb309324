// SPDX-License-Identifier: Apache-2.0
// PostgreSQL back end through libpq: a statement with values is prepared once per connection
// (PQprepare under a generated name) and run with PQexecPrepared after, bytes bound as binary
// bytea; results read whole in text form and typed by the column's type.
#include <libpq-fe.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <vector>

#include "platform/database/connection.h"
#include "platform/database/placeholders.h"
#include "platform/database/connection_base.h"

namespace korvel::platform::db {
namespace {

// Type OIDs of the built-in types that read as something other than text.
constexpr Oid kBoolOid = 16;
constexpr Oid kByteaOid = 17;
constexpr Oid kInt8Oid = 20;
constexpr Oid kInt2Oid = 21;
constexpr Oid kInt4Oid = 23;
constexpr Oid kOidOid = 26;
constexpr Oid kFloat4Oid = 700;
constexpr Oid kFloat8Oid = 701;
constexpr Oid kNumericOid = 1700;

std::string Trim(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) text.pop_back();
  return text;
}

int SqlStateCode(const char* state) {
  if (!state || std::strlen(state) != 5) return kPostgresCodeBase;
  int value = 0;
  for (int i = 0; i < 5; ++i) {
    const char c = state[i];
    int digit = 0;
    if (c >= '0' && c <= '9') digit = c - '0';
    else if (c >= 'A' && c <= 'Z') digit = c - 'A' + 10;
    else if (c >= 'a' && c <= 'z') digit = c - 'a' + 10;
    value = value * 36 + digit;
  }
  return kPostgresCodeBase - value;
}

struct ResultHolder {
  PGresult* result = nullptr;
  ~ResultHolder() { PQclear(result); }
};

void IgnoreNotice(void*, const char*) {}

// A buffer libpq may keep after a message without its memory counting (smaller messages).
constexpr std::size_t kKeptMessageBytes = 4u * 1024 * 1024;

// A new connection with the options of an open one; null when it does not open.
PGconn* Renewed(PGconn* conn) {
  PQconninfoOption* options = PQconninfo(conn);
  if (options == nullptr) return nullptr;
  std::vector<const char*> keywords;
  std::vector<const char*> values;
  for (const PQconninfoOption* o = options; o->keyword != nullptr; ++o) {
    if (o->val == nullptr) continue;
    keywords.push_back(o->keyword);
    values.push_back(o->val);
  }
  keywords.push_back(nullptr);
  values.push_back(nullptr);
  PGconn* renewed = PQconnectdbParams(keywords.data(), values.data(), 0);
  PQconninfoFree(options);
  if (renewed != nullptr && PQstatus(renewed) != CONNECTION_OK) {
    PQfinish(renewed);
    renewed = nullptr;
  }
  return renewed;
}

class PostgresConnection final : public ConnectionBase {
 public:
  explicit PostgresConnection(PGconn* conn) : conn_(conn) {
    PQsetNoticeProcessor(conn_, IgnoreNotice, nullptr);
  }
  ~PostgresConnection() override { close(); }

  Engine engine() const override { return Engine::Postgres; }
  bool isOpen() const override { return conn_ != nullptr && PQstatus(conn_) == CONNECTION_OK; }
  void close() override {
    // The server forgets a session's prepared statements when it ends.
    statements_.clear();
    unreleased_.clear();
    if (conn_) {
      PQfinish(conn_);
      conn_ = nullptr;
    }
    resetTransactions();
  }

  bool checkpoint() override {
    error_.clear();
    return true;
  }

  bool vacuumInto(const std::string&) override {
    setUsageError("compaction into a file is for SQLite databases only");
    return false;
  }

  std::size_t preparedStatementCount() const override { return statements_.size(); }

  // Its statements live in the server's session; here they are a few names. But libpq keeps
  // its output buffer at the size of the largest message it sent until the connection ends: after
  // a large value the connection is renewed (a new session, outside transactions only; should
  // the new one not open, the old one stays).
  void releaseMemory() override {
    if (!conn_ || largestMessage_ < kKeptMessageBytes || PQtransactionStatus(conn_) != PQTRANS_IDLE) return;
    PGconn* renewed = Renewed(conn_);
    if (renewed == nullptr) return;
    statements_.clear();
    unreleased_.clear();
    PQfinish(conn_);
    conn_ = renewed;
    PQsetNoticeProcessor(conn_, IgnoreNotice, nullptr);
    largestMessage_ = 0;
    broken_ = false;
  }

  std::unique_ptr<BlobReader> openBlob(std::string_view table, std::string_view column, std::int64_t rowId,
                                       std::int64_t knownSize) override {
    std::string_view t;
    std::string_view c;
    if (!pickBlobColumn(table, column, t, c)) return nullptr;
    if (knownSize < 0) {
      Result length;
      if (!query("SELECT octet_length(" + std::string(c) + ") FROM " + std::string(t) + " WHERE ID=?", {rowId},
                 length)) {
        return nullptr;
      }
      if (length.empty()) return nullptr;
      knownSize = length.at(0, 0).asInt64();
    }
    error_.clear();
    return std::make_unique<PieceReader>(*this, std::string(t), std::string(c), rowId, knownSize);
  }

  bool needsReconnect() const override {
    return conn_ != nullptr && (broken_ || PQstatus(conn_) == CONNECTION_BAD) && transactionDepth() == 0;
  }

  bool reconnect() override {
    if (!conn_) {
      setUsageError("the connection is closed");
      return false;
    }
    // The server forgot the prepared statements with the session it lost.
    statements_.clear();
    unreleased_.clear();
    resetTransactions();
    PQreset(conn_);
    broken_ = false;
    if (PQstatus(conn_) != CONNECTION_OK) {
      error_ = Error();
      error_.code = kPostgresCodeBase;
      error_.text = Trim(PQerrorMessage(conn_));
      if (error_.text.empty()) error_.text = "the connection to the database server failed";
      return false;
    }
    error_.clear();
    return true;
  }

 protected:
  const char* beginStatement() const override { return "BEGIN"; }
  bool transactionLost() const override {
    return conn_ == nullptr || PQtransactionStatus(conn_) != PQTRANS_INTRANS;
  }

 private:
  void setError(const PGresult* result) {
    error_ = Error();
    const char* state = result ? PQresultErrorField(result, PG_DIAG_SQLSTATE) : nullptr;
    error_.code = SqlStateCode(state);
    if (state) error_.sqlState = state;
    const char* message = result ? PQresultErrorMessage(result) : nullptr;
    error_.text = Trim(message && *message ? message : (conn_ ? PQerrorMessage(conn_) : "no connection"));
    if (error_.text.empty()) error_.text = "the statement failed";
    // The server ended the session (class 57P: shut down, terminated) or the link failed (class
    // 08); libpq may notice the closed socket only at the next statement.
    const std::string_view code = state ? state : "";
    if (result == nullptr || code.starts_with("08") || code.starts_with("57P") ||
        (conn_ != nullptr && PQstatus(conn_) == CONNECTION_BAD)) {
      broken_ = true;
    }
  }

  static Value ReadValue(const PGresult* result, int row, int column) {
    if (PQgetisnull(result, row, column)) return Value();
    const char* text = PQgetvalue(result, row, column);
    const int length = PQgetlength(result, row, column);
    switch (PQftype(result, column)) {
      case kBoolOid: return Value(text[0] == 't' ? 1 : 0);
      case kInt2Oid:
      case kInt4Oid:
      case kInt8Oid:
      case kOidOid: return Value(static_cast<long long>(std::strtoll(text, nullptr, 10)));
      case kFloat4Oid:
      case kFloat8Oid:
      case kNumericOid: return Value(std::strtod(text, nullptr));
      case kByteaOid: {
        size_t size = 0;
        unsigned char* bytes = PQunescapeBytea(reinterpret_cast<const unsigned char*>(text), &size);
        if (!bytes) return Value(Blob());
        Blob blob(bytes, bytes + size);
        PQfreemem(bytes);
        return Value(std::move(blob));
      }
      default: return Value(std::string(text, static_cast<std::size_t>(length)));
    }
  }

  // Values as libpq takes them: integers and reals as text of their own type, texts untyped,
  // bytes binary (pointing into the caller's values, which outlive the call).
  struct BoundParams {
    std::vector<std::string> texts;
    std::vector<Oid> types;
    std::vector<const char*> values;
    std::vector<int> lengths;
    std::vector<int> formats;
  };

  bool bind(const Params& params, BoundParams& bound) {
    const std::size_t n = params.size();
    bound.texts.assign(n, {});
    bound.types.assign(n, 0);
    bound.values.assign(n, nullptr);
    bound.lengths.assign(n, 0);
    bound.formats.assign(n, 0);
    std::size_t message = 0;
    for (std::size_t i = 0; i < n; ++i) {
      const Value& v = params[i];
      if (v.kind() == ValueKind::Bytes) message += v.bytes().size();
      switch (v.kind()) {
        case ValueKind::Null: break;
        case ValueKind::Integer:
          bound.types[i] = kInt8Oid;
          bound.texts[i] = v.asText();
          bound.values[i] = bound.texts[i].c_str();
          break;
        case ValueKind::Real:
          bound.types[i] = kFloat8Oid;
          bound.texts[i] = v.asText();
          bound.values[i] = bound.texts[i].c_str();
          break;
        case ValueKind::Text:
          // Left untyped, so that the server takes the type the statement needs (a text for a
          // varchar column, a date for a timestamp column).
          bound.texts[i] = v.asText();
          if (bound.texts[i].find('\0') != std::string::npos) {
            setUsageError("a text value holds a NUL character");
            return false;
          }
          bound.values[i] = bound.texts[i].c_str();
          break;
        case ValueKind::Bytes: {
          bound.types[i] = kByteaOid;
          const Blob& bytes = v.bytes();
          static const char kEmpty = 0;
          bound.values[i] = bytes.empty() ? &kEmpty : reinterpret_cast<const char*>(bytes.data());
          bound.lengths[i] = static_cast<int>(bytes.size());
          bound.formats[i] = 1;
          break;
        }
      }
    }
    largestMessage_ = std::max(largestMessage_, message);
    return true;
  }

  bool run(std::string_view sql, const Params& params, Result* out) override {
    if (!conn_) {
      setUsageError("the connection is closed");
      return false;
    }
    if (!checkParameterCount(sql, params)) return false;
    ResultHolder holder;
    if (params.empty()) {
      // Without values a text may hold several statements (schema scripts).
      holder.result = PQexec(conn_, std::string(sql).c_str());
    } else {
      BoundParams bound;
      if (!bind(params, bound)) return false;
      holder.result = runPrepared(NumberPlaceholders(sql), bound, 0);
    }
    const ExecStatusType status = holder.result ? PQresultStatus(holder.result) : PGRES_FATAL_ERROR;
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) {
      setError(holder.result);
      return false;
    }
    const char* tuples = PQcmdTuples(holder.result);
    changes_ = tuples && *tuples ? std::strtoll(tuples, nullptr, 10) : 0;
    if (out && status == PGRES_TUPLES_OK) {
      const int columns = PQnfields(holder.result);
      const int rows = PQntuples(holder.result);
      std::vector<std::string> names;
      names.reserve(static_cast<std::size_t>(columns));
      for (int c = 0; c < columns; ++c) names.emplace_back(PQfname(holder.result, c));
      std::vector<std::vector<Value>> data(static_cast<std::size_t>(rows));
      for (int r = 0; r < rows; ++r) {
        data[static_cast<std::size_t>(r)].reserve(static_cast<std::size_t>(columns));
        for (int c = 0; c < columns; ++c) data[static_cast<std::size_t>(r)].push_back(ReadValue(holder.result, r, c));
      }
      *out = Result(std::move(names), std::move(data));
    }
    error_.clear();
    return true;
  }

  // The statement a text and its values' types were prepared as; the types are part of the key
  // because the server fixes a parameter's type when it prepares the statement.
  static std::string CacheKey(const std::string& numbered, const std::vector<Oid>& types) {
    std::string key = numbered;
    key.push_back('\0');
    for (Oid type : types) key += std::to_string(type) + ",";
    return key;
  }

  bool inFailedTransaction() const { return PQtransactionStatus(conn_) == PQTRANS_INERROR; }

  // Frees a prepared statement on the server, outside transactions only: a failed DEALLOCATE
  // must never end a caller's transaction, and a failed transaction refuses every command. Inside
  // one the name waits for the next run after it.
  void release(std::string name) {
    unreleased_.push_back(std::move(name));
    releasePending();
  }
  void releasePending() {
    if (unreleased_.empty() || PQtransactionStatus(conn_) != PQTRANS_IDLE) return;
    for (const std::string& pending : unreleased_) PQclear(PQexec(conn_, ("DEALLOCATE " + pending).c_str()));
    unreleased_.clear();
  }

  // Runs a statement with values through its prepared form, preparing it on first use. A run
  // that fails drops the prepared form (the next run prepares it anew); one that failed only
  // because the tables changed under it since it was prepared is prepared again at once when
  // no transaction is open.
  PGresult* runPrepared(const std::string& numbered, const BoundParams& bound, int resultFormat) {
    const auto& types = bound.types;
    const auto& values = bound.values;
    const auto& lengths = bound.lengths;
    const auto& formats = bound.formats;
    const int count = static_cast<int>(types.size());
    if (inFailedTransaction()) {
      // Refused by the server whatever it is; no use preparing it.
      return PQexecParams(conn_, numbered.c_str(), count, types.data(), values.data(), lengths.data(),
                          formats.data(), resultFormat);
    }
    releasePending();
    const std::string key = CacheKey(numbered, types);
    for (int attempt = 0; attempt < 2; ++attempt) {
      const std::string* name = statements_.find(key);
      if (!name) {
        std::string fresh = "korvel_stmt_" + std::to_string(++statementNumber_);
        PGresult* prepared = PQprepare(conn_, fresh.c_str(), numbered.c_str(), count, types.data());
        if (!prepared || PQresultStatus(prepared) != PGRES_COMMAND_OK) return prepared;
        PQclear(prepared);
        if (auto evicted = statements_.insert(key, std::move(fresh))) release(std::move(*evicted));
        name = statements_.find(key);
      }
      PGresult* result =
          PQexecPrepared(conn_, name->c_str(), count, values.data(), lengths.data(), formats.data(), resultFormat);
      const ExecStatusType status = result ? PQresultStatus(result) : PGRES_FATAL_ERROR;
      if (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK) return result;
      if (auto dropped = statements_.take(key)) release(std::move(*dropped));
      const char* state = result ? PQresultErrorField(result, PG_DIAG_SQLSTATE) : nullptr;
      const bool planChanged = state && std::strcmp(state, "0A000") == 0;
      if (attempt > 0 || !planChanged || PQtransactionStatus(conn_) != PQTRANS_IDLE) return result;
      PQclear(result);
    }
    return nullptr;
  }

  // Pieces come as binary results of substring(), never as the whole value or as hex text.
  class PieceReader final : public BlobReader {
   public:
    PieceReader(PostgresConnection& owner, std::string table, std::string column, std::int64_t rowId, std::int64_t size)
        : owner_(owner),
          sql_("SELECT substring(" + column + " from CAST(? AS integer) for CAST(? AS integer)) FROM " + table +
               " WHERE ID=?"),
          rowId_(rowId),
          size_(size) {}
    std::int64_t size() const override { return size_; }
    bool read(std::int64_t offset, std::uint8_t* out, std::size_t length) override {
      if (length == 0) return true;
      return owner_.readPiece(sql_, {offset + 1, static_cast<long long>(length), rowId_}, out, length);
    }

   private:
    PostgresConnection& owner_;
    std::string sql_;
    std::int64_t rowId_;
    std::int64_t size_;
  };

  // Runs a query whose one value is bytes, with a binary result, into out (exactly length bytes).
  bool readPiece(const std::string& sql, const Params& params, std::uint8_t* out, std::size_t length) {
    if (!conn_) {
      setUsageError("the connection is closed");
      return false;
    }
    BoundParams bound;
    if (!bind(params, bound)) return false;
    ResultHolder holder;
    holder.result = runPrepared(NumberPlaceholders(sql), bound, 1);
    if (!holder.result || PQresultStatus(holder.result) != PGRES_TUPLES_OK) {
      setError(holder.result);
      return false;
    }
    if (PQntuples(holder.result) != 1 || PQgetisnull(holder.result, 0, 0) ||
        static_cast<std::size_t>(PQgetlength(holder.result, 0, 0)) != length) {
      setUsageError("the value changed while it was read in pieces");
      return false;
    }
    std::memcpy(out, PQgetvalue(holder.result, 0, 0), length);
    error_.clear();
    return true;
  }

  PGconn* conn_ = nullptr;
  bool broken_ = false;  // see setError
  StatementCache<std::string> statements_;  // statement names by CacheKey
  std::vector<std::string> unreleased_;     // names still to free on the server
  std::uint64_t statementNumber_ = 0;
  std::size_t largestMessage_ = 0;          // bytes values of one statement, since the connection opened
};

}  // namespace

// Splits "host:port", "[v6]:port" or "/socket/folder:port" into host and port.
void SplitPostgresSource(const std::string& source, std::string& host, std::string& port) {
  host = source;
  port.clear();
  std::size_t colon = std::string::npos;
  if (!source.empty() && source.front() == '[') {
    const std::size_t close = source.find(']');
    if (close != std::string::npos) {
      host = source.substr(1, close - 1);
      if (close + 1 < source.size() && source[close + 1] == ':') port = source.substr(close + 2);
      return;
    }
  }
  colon = source.rfind(':');
  if (colon == std::string::npos) return;
  const std::string tail = source.substr(colon + 1);
  if (tail.empty() || tail.find_first_not_of("0123456789") != std::string::npos) return;
  // A bare IPv6 address ("::1") has more than one colon and no port.
  if (source.front() != '/' && source.find(':') != colon) return;
  host = source.substr(0, colon);
  port = tail;
}

std::unique_ptr<Connection> OpenPostgres(const PostgresSettings& settings, Error* error) {
  if (error) error->clear();
  std::string host;
  std::string port;
  SplitPostgresSource(settings.source, host, port);
  const std::string database = settings.database.empty() ? std::string("postgres") : settings.database;
  const std::string timeout = std::to_string(settings.connectTimeoutSeconds > 0 ? settings.connectTimeoutSeconds : 1);
  std::vector<const char*> keys;
  std::vector<const char*> values;
  auto add = [&](const char* key, const std::string& value) {
    keys.push_back(key);
    values.push_back(value.c_str());
  };
  if (!host.empty()) add("host", host);
  if (!port.empty()) add("port", port);
  add("dbname", database);
  if (settings.loginMode != 0) {
    add("user", settings.user);
    add("password", settings.password);
  }
  add("connect_timeout", timeout);
  static const std::string kEncoding = "UTF8";
  static const std::string kOptions = "-c DateStyle=ISO,YMD -c client_min_messages=warning";
  static const std::string kApplication = "Korvel";
  add("client_encoding", kEncoding);
  add("options", kOptions);
  add("application_name", kApplication);
  keys.push_back(nullptr);
  values.push_back(nullptr);
  // expand_dbname 0: the database name is only a name, never read as connection parameters.
  PGconn* conn = PQconnectdbParams(keys.data(), values.data(), 0);
  if (!conn || PQstatus(conn) != CONNECTION_OK) {
    if (error) {
      error->code = kPostgresCodeBase;
      error->text = Trim(conn ? PQerrorMessage(conn) : "out of memory");
      if (error->text.empty()) error->text = "the connection to the database server failed";
    }
    PQfinish(conn);
    return nullptr;
  }
  return std::make_unique<PostgresConnection>(conn);
}

}  // namespace korvel::platform::db
