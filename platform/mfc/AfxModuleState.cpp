#include "AfxModuleState.h"

#include "ModuleApi.h"

#include <map>
#include <memory>
#include <mutex>

namespace
{
std::mutex g_lock;
// The states live as long as the process: a module's worker thread may still ask for its state
// while the process runs its exit handlers.
std::map<HMODULE, std::unique_ptr<AFX_MODULE_STATE>>& States()  // guarded by g_lock
{
    static auto* s_pStates = new std::map<HMODULE, std::unique_ptr<AFX_MODULE_STATE>>;
    return *s_pStates;
}

thread_local AFX_MODULE_STATE* t_pCurrentState = nullptr;
} // namespace

namespace
{
// The state of a module, made on first use.
AFX_MODULE_STATE* StateOf(HMODULE hModule)
{
    std::lock_guard<std::mutex> guard(g_lock);
    auto& states = States();
    auto it = states.find(hModule);
    if (it == states.end())
    {
        auto pState = std::make_unique<AFX_MODULE_STATE>();
        pState->m_hCurrentInstanceHandle = hModule;
        pState->m_hCurrentResourceHandle = hModule;
        it = states.emplace(hModule, std::move(pState)).first;
    }
    return it->second.get();
}
} // namespace

AFX_MODULE_STATE* AfxGetModuleStateFromAddress(const void* pAddress)
{
    HMODULE hModule = nullptr;
    if (!::GetModuleHandleEx(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                             static_cast<LPCWSTR>(pAddress), &hModule) ||
        hModule == nullptr)
        return nullptr;
    return StateOf(hModule);
}

AFX_MODULE_STATE* AfxGetModuleState()
{
    if (t_pCurrentState != nullptr)
        return t_pCurrentState;
    return StateOf(::GetModuleHandle(nullptr));
}

AFX_MAINTAIN_STATE2::AFX_MAINTAIN_STATE2(AFX_MODULE_STATE* pNewState)
    : m_pPrevState(t_pCurrentState), m_hPrevResource(AfxGetResourceHandle()), m_bSwitched(pNewState != nullptr)
{
    if (!m_bSwitched)
        return;
    t_pCurrentState = pNewState;
    AfxSetResourceHandle(pNewState->m_hCurrentResourceHandle);
}

AFX_MAINTAIN_STATE2::~AFX_MAINTAIN_STATE2()
{
    if (!m_bSwitched)
        return;
    t_pCurrentState = m_pPrevState;
    AfxSetResourceHandle(m_hPrevResource);
}
