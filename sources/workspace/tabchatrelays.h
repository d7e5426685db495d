#pragma once

class CentralWidget;
class ChatController;
class NewsChatController;

// The tab's chat signals are the chat client's, one to one: the tab relays
// what the client receives to its two chat view models, and what the models
// ask for (a message to send, older history, the shared model) back out.
// The news chat shows the session's messages and sends through the chat
// model; a symbol clicked in either comes to the tab. GUI thread only.
class TabChatRelays
{
public:
    // Made once, when the tab is built; the connections live as long as the
    // three objects.
    static void wire(CentralWidget *tab, ChatController *chat, NewsChatController *newsChat);
};
