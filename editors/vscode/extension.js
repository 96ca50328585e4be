// Starts quillo-lsp for the sources of the quillo Z80 dialect.
'use strict';
const vscode = require('vscode');
const { LanguageClient } = require('vscode-languageclient/node');

let client;

// The settings the server reads, as it reads them at start and whenever they change.
function serverSettings() {
    const settings = vscode.workspace.getConfiguration('quillo');
    return {
        quillo: {
            mainSource: settings.get('mainSource'),
            warnings: settings.get('warnings'),
            programFolder: settings.get('programFolder'),
            inlayHints: { tStates: settings.get('inlayHints.tStates') },
        },
    };
}

// A hover inside a selection of lines asks for the sum of their T-states: the protocol's
// hover has a position only, so the selection goes beside it.
async function provideHover(document, position, token, next) {
    const editor = vscode.window.activeTextEditor;
    const selection = editor && editor.document === document &&
        editor.selections.find((selected) => !selected.isEmpty && selected.contains(position));
    if (!selection)
        return next(document, position, token);
    const converter = client.code2ProtocolConverter;
    const hover = await client.sendRequest('textDocument/hover', {
        textDocument: converter.asTextDocumentIdentifier(document),
        position: converter.asPosition(position),
        range: converter.asRange(selection),
    }, token);
    return hover ? client.protocol2CodeConverter.asHover(hover) : undefined;
}

function activate(context) {
    const command = vscode.workspace.getConfiguration('quillo').get('serverPath') || 'quillo-lsp';
    client = new LanguageClient('quillo', 'Quillo Z80', { command }, {
        documentSelector: [{ scheme: 'file', language: 'quillo-z80' }],
        initializationOptions: serverSettings(),
        synchronize: { configurationSection: 'quillo' },
        middleware: { provideHover },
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
