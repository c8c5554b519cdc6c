#include "TestPlatform.h"

#include <cstdlib>
#include <stdexcept>

namespace fs = std::filesystem;

namespace orvane::test {

TempFolder::TempFolder()
{
    std::string templ = (fs::temp_directory_path() / "orvane-test-XXXXXX").string();
    if (!::mkdtemp(templ.data()))
        throw std::runtime_error("cannot create a temp folder");
    m_path = templ;
}

TempFolder::~TempFolder()
{
    std::error_code ec;
    fs::permissions(m_path, fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(m_path, ec);
}

fs::path TempPaths::privateTemp() const
{
    fs::path folder = m_root / "tmp";
    platform::makePrivateDirectories(folder);
    return folder;
}

FakeKeyboardLayout::FakeKeyboardLayout()
{
    // The US layout's letter keys by virtual key code.
    const std::pair<std::int64_t, const char*> us[] = {
        {0, "a"},  {1, "s"},  {2, "d"},  {3, "f"},  {4, "h"},  {5, "g"},  {6, "z"},  {7, "x"},  {8, "c"},
        {9, "v"},  {11, "b"}, {12, "q"}, {13, "w"}, {14, "e"}, {15, "r"}, {16, "y"}, {17, "t"}, {18, "1"},
        {19, "2"}, {20, "3"}, {21, "4"}, {22, "6"}, {23, "5"}, {24, "="}, {25, "9"}, {26, "7"}, {27, "-"},
        {28, "8"}, {29, "0"}, {31, "o"}, {32, "u"}, {34, "i"}, {35, "p"}, {37, "l"}, {38, "j"}, {40, "k"},
        {41, ";"}, {43, ","}, {44, "/"}, {45, "n"}, {46, "m"}, {47, "."},
    };
    for (const auto& [code, text] : us)
        keys[code] = text;
}

std::string FakeKeyboardLayout::characters(std::int64_t keyCode)
{
    ++lookups;
    auto it = keys.find(keyCode);
    return it == keys.end() ? std::string() : it->second;
}

TestPlatform::TestPlatform()
    : m_loop(std::make_shared<ManualMainLoop>()), m_workspace(std::make_shared<FakeWorkspace>()),
      m_keyboard(std::make_shared<FakeKeyboardLayout>()), m_loginService(std::make_shared<MemoryLoginService>())
{
    m_services.mainLoop = m_loop;
    m_services.clock = m_loop->clock();
    m_services.paths = std::make_shared<TempPaths>(m_folder.path());
    m_services.defaults = platform::makeMemoryDefaults();
    m_services.notifications = std::make_shared<platform::NotificationCenter>();
    m_services.workspace = m_workspace;
    m_services.keyboardLayout = m_keyboard;
    m_services.loginService = m_loginService;
    m_services.updater = platform::makeNullUpdater();
    m_previous = platform::install(m_services);
}

TestPlatform::~TestPlatform()
{
    platform::install(std::move(m_previous));
}

} // namespace orvane::test
