#include "editor/AccountProfiles.h"

#include "desktop/CodePage.h"
#include "rights/Catalogue.h"

namespace orvanel::editor {

AccountProfiles::AccountProfiles(data::Connection& connection) : store_(connection) {}

void AccountProfiles::Read() {
    auto profiles = store_.List();
    auto links = store_.Links();
    profiles_ = std::move(profiles);
    links_.clear();
    for (const accounts::ProfileLink& link : links) links_[link.account] = link.profile;
}

const accounts::Profile* AccountProfiles::Find(unsigned long long id) const {
    for (const accounts::Profile& profile : profiles_) {
        if (profile.id == id) return &profile;
    }
    return nullptr;
}

const accounts::Profile* AccountProfiles::ProfileOf(const std::string& account) const {
    const auto link = links_.find(account);
    return link == links_.end() ? nullptr : Find(link->second);
}

std::vector<std::string> AccountProfiles::Followers(unsigned long long profile) const {
    std::vector<std::string> keys;
    for (const auto& [account, followed] : links_) {
        if (followed == profile) keys.push_back(account);
    }
    return keys;
}

void AccountProfiles::SetLink(const std::string& account,
                              std::optional<unsigned long long> profile) {
    if (profile) {
        store_.Link(account, *profile);
        links_[account] = *profile;
    } else {
        store_.Unlink(account);
        links_.erase(account);
    }
}

QString DifferenceText(const accounts::FlagDifference& difference) {
    const rights::Module& module = rights::Catalogue()[difference.module];
    const auto& flag = module.flags[static_cast<std::size_t>(difference.position - 1)];
    return QStringLiteral("%1: %2 (%3)")
        .arg(desktop::FromUtf8(rights::ModuleCaption(module)), desktop::FromUtf8(flag.caption),
             difference.granted ? QStringLiteral("concedida nesta conta")
                                : QStringLiteral("recusada nesta conta"));
}

ProfileCaption CaptionOf(const accounts::Profile* profile, const accounts::PlainRights& account) {
    if (profile == nullptr) return {};
    const QString name = desktop::FromCodePage(profile->name);
    const auto differences = accounts::Differences(profile->rights, account);
    if (differences.empty()) {
        return {QStringLiteral("Perfil: %1").arg(name),
                QStringLiteral("A conta tem exatamente as permissões do perfil %1.").arg(name)};
    }
    ProfileCaption caption;
    caption.text =
        differences.size() == 1
            ? QStringLiteral("Perfil: %1 (1 diferença)").arg(name)
            : QStringLiteral("Perfil: %1 (%2 diferenças)").arg(name).arg(differences.size());
    QStringList lines{QStringLiteral("Diferenças do perfil %1:").arg(name)};
    for (const accounts::FlagDifference& difference : differences) {
        lines << DifferenceText(difference);
    }
    caption.toolTip = lines.join(QLatin1Char('\n'));
    return caption;
}

}  // namespace orvanel::editor
