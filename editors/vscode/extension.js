// Starts quillo-lsp for the sources of the quillo Z80 dialect.
'use strict';
const vscode = require('vscode');
const { LanguageClient } = require('vscode-languageclient/node');

let client;

function activate(context) {
    const settings = vscode.workspace.getConfiguration('quillo');
    const command = settings.get('serverPath') || 'quillo-lsp';
    client = new LanguageClient('quillo', 'Quillo Z80', { command }, {
        documentSelector: [{ scheme: 'file', language: 'quillo-z80' }],
        // The server reads quillo.mainSource at start and whenever it changes.
        initializationOptions: { quillo: { mainSource: settings.get('mainSource') } },
        synchronize: { configurationSection: 'quillo' },
    });
    client.start();
    context.subscriptions.push(vscode.workspace.onDidChangeConfiguration((event) => {
        if (event.affectsConfiguration('quillo.serverPath'))
            vscode.window.showInformationMessage('Reload the window to start the quillo-lsp now set.');
    }));
}

function deactivate() {
    return client ? client.stop() : undefined;
}

module.exports = { activate, deactivate };
