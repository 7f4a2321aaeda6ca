export function TextInput(props) {
  return <input className="qv-input" {...props} />;
}
