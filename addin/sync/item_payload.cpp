#include "addin/sync/item_payload.h"

#include <charconv>
#include <chrono>

namespace korvel::addin {
namespace {

namespace store = platform::store;

std::optional<SyncOrigin> ParseOrigin(const store::Value& value) {
  const auto* text = std::get_if<std::string>(&value);
  if (!text) return std::nullopt;
  const std::size_t blank = text->find(' ');
  if (blank == std::string::npos || blank == 0) return std::nullopt;
  SyncOrigin origin;
  origin.entryId = text->substr(0, blank);
  const char* first = text->data() + blank + 1;
  const char* last = text->data() + text->size();
  auto [end, error] = std::from_chars(first, last, origin.modifiedMs);
  if (error != std::errc() || end != last) return std::nullopt;
  return origin;
}

}  // namespace

std::int64_t ModifiedMs(const store::Item& item) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(item.LastModificationTime().time_since_epoch()).count();
}

store::Bytes ExportItem(const store::Folder& folder, const store::Item& item, const AddinSettings& settings) {
  store::MessageContent content = item.Content();
  // The copy goes into a new item that is never saved, so that the store's own rules for the
  // flags apply and the user's item stays as it is.
  store::Item copy = folder.Items().Add(content.itemType);
  if (settings.SkipsAttachments(content.itemType)) content.attachments.clear();
  content.properties[kTagSyncOrigin] = item.EntryID() + " " + std::to_string(ModifiedMs(item));
  copy.SetContent(std::move(content));
  if (settings.markUnread) copy.SetUnRead(true);
  if (settings.dismissReminders) copy.SetReminderSet(false);
  return store::EncodeMessageFile(copy.Content());
}

store::MessageContent ImportContent(const std::vector<std::uint8_t>& data, std::optional<SyncOrigin>* origin) {
  store::MessageContent content = store::DecodeMessageFile(data.data(), data.size());
  auto found = content.properties.find(kTagSyncOrigin);
  if (origin) *origin = found == content.properties.end() ? std::nullopt : ParseOrigin(found->second);
  if (found != content.properties.end()) content.properties.erase(found);
  return content;
}

}  // namespace korvel::addin
