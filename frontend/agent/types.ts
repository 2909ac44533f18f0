// Records of the agent subsystem shared with the chat client.

/** One tool as a tool-calling request lists it. */
export interface ToolDefinition {
  type: 'function';
  function: {
    name: string;
    description: string;
    parameters: Record<string, unknown>;
  };
}
