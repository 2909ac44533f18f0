// Records of the agent, the desktop bridge and the helper agents, as the store holds them.

export interface AgentLog {
  id: string;
  status: 'running' | 'success' | 'error' | 'waiting';
  title: string;
  detail?: string;
  toolName?: string;
  createdAt: number;
}

/** The desktop context in the store's form (the host answers in snake_case). */
export interface DesktopContext {
  activeWindowTitle: string;
  activeApp: string;
  selectedText: string;
  clipboardText: string;
  currentFileHint: string;
  capturedAt: number;
}

export interface BrowserAgentState {
  url: string;
  pageText: string;
  status: 'idle' | 'opening' | 'reading' | 'ready' | 'error';
  lastAction: string;
}

/** The answer of the host's guarded command line. */
export interface CommandResult {
  command: string;
  stdout: string;
  stderr: string;
  exit_code: number;
}

export interface TerminalEntry extends CommandResult {
  id: string;
  status: 'success' | 'error';
  createdAt: number;
}

export interface CodeReport {
  id: string;
  title: string;
  summary: string;
  suggestions: string[];
  createdAt: number;
}

/** One tool as a tool-calling request lists it. */
export interface ToolDefinition {
  type: 'function';
  function: {
    name: string;
    description: string;
    parameters: Record<string, unknown>;
  };
}

/** A tool's request to be confirmed; `confirm` carries the action out and returns its answer. */
export interface ConfirmationRequest {
  title: string;
  detail: string;
  confirm: () => Promise<string>;
}
